#pragma once
// Start-up: which window the program runs, and the single-instance guard shared by all modes.
#include <QLockFile>
#include <QStringList>
#include <memory>

namespace app {

enum class StartMode { MainWindow, LogoTool, RecoveryTool, UnknownArgument };

// The first argument only, compared exactly: "logo", "recover", anything else is unknown.
StartMode ModeFromArguments(const QStringList& arguments);

// Holds the program's instance lock for the life of the process. Acquire() is false when
// another copy (in any mode) holds it; a lock left behind by a crashed copy is taken over.
class SingleInstance {
public:
    bool Acquire();

private:
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace app
