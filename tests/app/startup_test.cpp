// The command line and the single-instance guard.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/startup.h"

namespace {

using app::StartMode;

TEST(Startup, OnlyTheExactFirstWordChoosesATool) {
    const struct {
        QStringList args;
        StartMode mode;
    } cases[] = {
        {{"prog"}, StartMode::MainWindow},
        {{"prog", "logo"}, StartMode::LogoTool},
        {{"prog", "logo", "extra"}, StartMode::LogoTool},
        {{"prog", "recover"}, StartMode::RecoveryTool},
        {{"prog", "LOGO"}, StartMode::UnknownArgument},
        {{"prog", "recover "}, StartMode::UnknownArgument},
        {{"prog", "extra", "logo"}, StartMode::UnknownArgument},
    };
    for (const auto& c : cases) EXPECT_EQ(app::ModeFromArguments(c.args), c.mode) << c.args.join(' ').toStdString();
}

// Points the instance lock at a folder of this test's own, so a station running on the
// machine (or another test) does not count.
struct PrivateLock {
    PrivateLock() { qputenv(app::kLockDirVariable, dir.path().toUtf8()); }
    ~PrivateLock() { qunsetenv(app::kLockDirVariable); }
    QTemporaryDir dir;
};

TEST(Startup, ASecondInstanceIsRefused) {
    PrivateLock folder;
    app::SingleInstance first;
    ASSERT_TRUE(first.Acquire());
    app::SingleInstance second;
    EXPECT_FALSE(second.Acquire());
}

TEST(Startup, TheLockIsPerUserAndALockOfADeadCopyDoesNotBlock) {
    EXPECT_EQ(QFileInfo(app::InstanceLockPath()).path(),
              QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));

    PrivateLock folder;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // a copy that takes the lock and dies without releasing it
        alarm(5);
        app::SingleInstance copy;
        _exit(copy.Acquire() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFileInfo::exists(app::InstanceLockPath())) << "the dead copy's lock is still there";
    app::SingleInstance next;
    EXPECT_TRUE(next.Acquire());
}

}  // namespace
