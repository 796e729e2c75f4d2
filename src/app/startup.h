#pragma once
// Start-up: which window the program runs, and the single-instance guard shared by all modes.
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>

namespace app {

enum class StartMode { MainWindow, LogoTool, RecoveryTool, UnknownArgument };

// The first argument only, compared exactly: "logo", "recover", anything else is unknown.
StartMode ModeFromArguments(const QStringList& arguments);

// STATION_LOCK_DIR names the folder of the instance lock (tests use a private one).
inline constexpr char kLockDirVariable[] = "STATION_LOCK_DIR";

// The instance lock: one per user, in the platform's per-user runtime folder (on Linux
// $XDG_RUNTIME_DIR), or in STATION_LOCK_DIR when that is set.
QString InstanceLockPath();

// Holds the program's instance lock for the life of the process. Acquire() is false when
// another copy of this user (in any mode) holds it; a lock left behind by a copy that died
// is taken over.
class SingleInstance {
public:
    bool Acquire();

private:
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace app
