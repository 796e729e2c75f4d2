/*
 * Runs the update check on the UI thread. It downloads the version file into the download folder,
 * reads its offered version and compares it with ownVersion. When the offered version is newer, it
 * shows the release note and the URL, then downloads that URL's file into the same folder. Every
 * download goes through DownloadWithProgress, whose modal dialog's cancel button calls
 * Downloader::Cancel. Each outcome is reported through the message presenter. A static flag makes
 * a nested call return at once, and Done's destructor clears the flag on every return.
 */
#include "tools/update/update_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QStringDecoder>
#include <algorithm>

#include "settings/ini/ini_file.h"

namespace tools {
namespace {

// Values of the version file are 8-bit text: UTF-8 when they are valid UTF-8, otherwise the
// Chinese Windows code page (GB18030 covers it) when Qt has it, otherwise Latin-1.
std::string FileTextToUtf8(const std::string& bytes) {
    // A stateless decoder over the whole value: hasError is set by invalid UTF-8 anywhere in it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (utf8.hasError()) {
        // isValid is false when Qt provides no GB18030 decoder; the text then falls back to
        // Latin-1.
        QStringDecoder chinese("GB18030");
        text = chinese.isValid() ? chinese.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())))
                                 : QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    }
    return text.toStdString();
}

int DownloadWithProgress(const QString& url, const QString& localName,
                         const DownloadOptions& options, QWidget* owner, const QString& label) {
    Downloader downloader(options);
    // The range 0 to 0 shows a busy indicator until a total is known.
    QProgressDialog progress(label, QStringLiteral("取消"), 0, 0, owner);
    progress.setObjectName(QStringLiteral("updateProgress"));
    progress.setWindowTitle(QCoreApplication::applicationName());
    progress.setWindowModality(Qt::ApplicationModal);
    // Without these, the dialog would hide or reset when its value reaches the maximum. It closes
    // when it is destroyed on return.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress,
                     [&downloader] { downloader.Cancel(); });
    downloader.onProgress = [&progress](qint64 received, qint64 total) {
        // An unknown total keeps the busy indicator. 512 of 2048 bytes gives 250 of 1000, and the
        // clamp caps a body longer than announced.
        if (total <= 0) return;
        progress.setMaximum(1000);
        progress.setValue(int(std::clamp<qint64>(received * 1000 / total, 0, 1000)));
    };
    progress.show();
    return downloader.Run(url, localName);
}

}  // namespace

QString UpdateVersionUrl() {
    const QString configured = qEnvironmentVariable(kUpdateUrlVariable);
    // A non-empty environment value replaces the built-in server URL.
    if (!configured.isEmpty()) return configured;
    return QString::fromLatin1(kUpdateServer) + QString::fromLatin1(kVersionFilePath);
}

void CheckUpdates(uikit::MessagePresenter& messages, QWidget* mainWindow,
                  const UpdateCheckOptions& options) {
    // Guards against a nested call, since the download's event loops keep dispatching events.
    static bool running = false;
    if (running) return;
    running = true;
    struct Done {
        ~Done() { running = false; }
    } done;

    const auto show = [&](std::string text, engine::MessageIcon icon, bool owned) {
        messages.Show(engine::Message{std::move(text), std::nullopt, icon, owned}, mainWindow);
    };
    const auto inform = [&](std::string text) {
        show(std::move(text), engine::MessageIcon::Information, false);
    };

    DownloadOptions download = options.download;
    // The folder is fixed now, so versionFile and the Downloader's target stay the same even if
    // the current directory changes.
    if (download.folder.isEmpty()) download.folder = QDir::currentPath();
    const QString versionFile = QDir(download.folder).absoluteFilePath(kVersionFileName);
    const QString versionUrl = options.versionUrl.isEmpty() ? UpdateVersionUrl() : options.versionUrl;

    int code = DownloadWithProgress(versionUrl, QString::fromLatin1(kVersionFileName), download,
                                    mainWindow, QStringLiteral("正在检查更新……"));
    // A failed download leaves no version file, so there is nothing to remove.
    if (code < 0) return inform(DownloadMessage(code));

    settings::IniFile ini;
    (void)ini.Load(versionFile.toStdString());  // an unreadable file reads as empty: a wrong version
    const std::optional<std::uint32_t> offered =
        ParseOfferedVersion(ini.Value(kVersionSection, kVersionKey));
    if (!offered) return inform("错误的版本号!");  // the version file stays for inspection

    if (*offered <= options.ownVersion) {
        inform("当前为最新版本，无需升级！");
    } else {
        inform("发现新版本，将会自动下载到本程序同路径！\r\n" +
               FileTextToUtf8(ini.Value(kInfoSection, kInfoKey)));
        const std::string url = FileTextToUtf8(ini.Value(kUrlSection, kUrlKey));
        show(url, engine::MessageIcon::None, true);
        // An empty or unsafe local name is rejected by Run, and its code is reported like any
        // other.
        code = DownloadWithProgress(QString::fromStdString(url),
                                    QString::fromStdString(LocalNameFromUrl(url)), download,
                                    mainWindow, QStringLiteral("正在下载新版本……"));
        inform(DownloadMessage(code));
    }
    // Reached only after a valid version was read. The early returns above leave any version file
    // in place.
    QFile::remove(versionFile);
}

}  // namespace tools
