/*
 * Picks the start mode from the command line and takes the per-user instance lock that stops a
 * second copy, in any mode, from starting.
 */
#include "app/startup.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/texts.h"

namespace app {

StartMode ModeFromArguments(const QStringList& arguments) {
    // arguments.at(0) is the program itself, so with nothing after it the main window starts.
    if (arguments.size() < 2) return StartMode::MainWindow;
    const QString& first = arguments.at(1);
    if (first == QLatin1String("logo")) return StartMode::LogoTool;
    if (first == QLatin1String("recover")) return StartMode::RecoveryTool;
    return StartMode::UnknownArgument;
}

QString InstanceLockPath() {
    QString folder = qEnvironmentVariable(kLockDirVariable);
    // The lock folder is looked up in this order: the environment variable, the per-user runtime
    // folder, then the home folder.
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    return QDir(folder).filePath(QString::fromLatin1(texts::kInstanceMutex) + ".lock");
}

bool SingleInstance::Acquire() {
    const QString path = InstanceLockPath();
    // The folder must exist before QLockFile can create its file in it.
    QDir().mkpath(QFileInfo(path).path());
    lock_ = std::make_unique<QLockFile>(path);
    // Only a lock whose process is gone counts as stale, never one that is merely old.
    lock_->setStaleLockTime(0);
    // A timeout of 0 makes tryLock return at once instead of waiting for the other copy.
    return lock_->tryLock(0);
}

}  // namespace app
