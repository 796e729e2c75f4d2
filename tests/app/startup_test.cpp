// The command line and the single-instance guard.
#include <gtest/gtest.h>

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

TEST(Startup, ASecondInstanceIsRefused) {
    app::SingleInstance first;
    ASSERT_TRUE(first.Acquire());
    app::SingleInstance second;
    EXPECT_FALSE(second.Acquire());
}

}  // namespace
