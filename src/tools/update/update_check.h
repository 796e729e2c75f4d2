#pragma once
// The update check behind Help > "检查更新(&C)" (command 32845): fetch the version file, compare
// the offered version with the program's own, and when it is newer show the release note and
// download the new program file. Runs on the UI thread; while a file downloads, a modal progress
// dialog with a cancel button is shown and the windows keep painting.
#include <QString>
#include <cstdint>

#include "tools/update/download_file.h"
#include "tools/update/version_info.h"
#include "uikit/message_presenter.h"

class QWidget;

namespace tools {

inline constexpr int kCmdCheckUpdates = 32845;

struct UpdateCheckOptions {
    QString versionUrl;                        // empty: UpdateVersionUrl()
    std::uint32_t ownVersion = OwnVersion();
    DownloadOptions download;                  // its folder receives both files (empty: current directory)
};

// STATION_UPDATE_URL when set, else the version file on the update server.
QString UpdateVersionUrl();

// Runs the whole check, reporting every outcome through `messages`; `mainWindow` owns the
// messages and the progress dialog. A call while a check is running does nothing.
void CheckUpdates(uikit::MessagePresenter& messages, QWidget* mainWindow,
                  const UpdateCheckOptions& options = {});

}  // namespace tools
