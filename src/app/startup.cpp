#include "app/startup.h"

#include <QDir>

#include "app/texts.h"

namespace app {

StartMode ModeFromArguments(const QStringList& arguments) {
    if (arguments.size() < 2) return StartMode::MainWindow;
    const QString& first = arguments.at(1);
    if (first == QLatin1String("logo")) return StartMode::LogoTool;
    if (first == QLatin1String("recover")) return StartMode::RecoveryTool;
    return StartMode::UnknownArgument;
}

bool SingleInstance::Acquire() {
    const QString path = QDir::temp().filePath(QString::fromLatin1(texts::kInstanceMutex) + ".lock");
    lock_ = std::make_unique<QLockFile>(path);
    lock_->setStaleLockTime(0);  // only a lock whose process is gone counts as stale
    return lock_->tryLock(0);
}

}  // namespace app
