// The station program's command line: options anywhere, Qt's options let through, the mode word
// kept for the start-up, and every bad argument named in one line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/texts.h"

namespace {

using app::CommandLine;
using Action = CommandLine::Action;
using Environment = std::vector<std::pair<std::string, std::string>>;

// Puts the program name in front as argv[0], so each case lists only the real arguments.
CommandLine Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "VareredaduzudEvavDlg");
    return app::ParseCommandLine(int(args.size()), args.data());
}

// Each case gives the arguments, the action expected, the mode words left over, and the name-value
// pairs the options produced, in order. "--exchange-log=a=b.log" shows that the value is split at
// the first '=' only.
TEST(CommandLine, OptionsSetTheirVariablesAndLeaveTheModeWords) {
    const struct {
        std::vector<const char*> args;
        Action action;
        std::vector<std::string> words;
        Environment environment;
    } cases[] = {
        {{}, Action::Run, {}, {}},
        {{"logo", "extra"}, Action::Run, {"logo", "extra"}, {}},
        {{"--exchange-log", "/tmp/x.log", "recover"}, Action::Run, {"recover"}, {{"STATION_EXCHANGE_LOG", "/tmp/x.log"}}},
        {{"recover", "--exchange-log=a=b.log"}, Action::Run, {"recover"}, {{"STATION_EXCHANGE_LOG", "a=b.log"}}},
        {{"--control", "127.0.0.1:7070"}, Action::Run, {}, {{"STATION_CONTROL_LISTEN", "127.0.0.1:7070"}}},
        {{"--head-manufacturer", "Some Maker Ltd", "--option-access-code", "QX12345678"},
         Action::Run,
         {},
         {{"STATION_HEAD_MANUFACTURER", "Some Maker Ltd"}, {"STATION_OPTION_ACCESS_CODE", "QX12345678"}}},
        // Qt's options and their values are Qt's, not mode words.
        {{"-platform", "offscreen", "--style=fusion", "-reverse", "logo"}, Action::Run, {"logo"}, {}},
        // After "--" everything is a word; a lone "-" is a word.
        {{"--", "--help"}, Action::Run, {"--help"}, {}},
        {{"-"}, Action::Run, {"-"}, {}},
        {{"logo", "--help"}, Action::Help, {"logo"}, {}},
        {{"--version", "-h"}, Action::Help, {}, {}},
        {{"--version"}, Action::Version, {}, {}},
    };
    // Each case is parsed on its own. Expectations are checked, not asserted, so one bad case does
    // not hide the others.
    for (const auto& c : cases) {
        const CommandLine parsed = Parse(c.args);
        // The first argument labels a failure; "(none)" stands for the empty command line.
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(parsed.action, c.action) << label;
        EXPECT_EQ(parsed.words, c.words) << label;
        EXPECT_EQ(parsed.environment, c.environment) << label;
    }
}

// A complaint only has to appear somewhere in the error. The error must also be a single line that
// ends by pointing at --help, whatever went wrong.
TEST(CommandLine, ABadArgumentIsNamedInOneLineThatPointsAtHelp) {
    const struct {
        std::vector<const char*> args;
        const char* complaint;
    } cases[] = {
        {{"--no-such-option"}, "unknown option '--no-such-option'"},
        {{"logo", "-x"}, "unknown option '-x'"},
        {{"--help=yes"}, "unknown option '--help=yes'"},
        {{"--exchange-log"}, "option --exchange-log needs a FILE"},
        {{"--control"}, "option --control needs a HOST:PORT"},
        {{"--exchange-log="}, "option --exchange-log needs a non-empty FILE"},
        {{"--head-manufacturer"}, "option --head-manufacturer needs a TEXT"},
        {{"-platform"}, "option -platform needs a value"},
        {{"--option-access-code", "12345678"}, "wants two letters and eight digits, not '12345678'"},
        {{"--option-access-code=AB1234567X"}, "not 'AB1234567X'"},
        {{"--option-access-code", "AB123456789"}, "not 'AB123456789'"},
    };
    for (const auto& c : cases) {
        const CommandLine parsed = Parse(c.args);
        EXPECT_EQ(parsed.action, Action::Error) << c.complaint;
        EXPECT_NE(parsed.error.find(c.complaint), std::string::npos) << parsed.error;
        // No newline anywhere in the error, so the message is one line.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
        EXPECT_TRUE(parsed.error.ends_with("see 'VareredaduzudEvavDlg --help'")) << parsed.error;
    }
}

// The help text must mention each verdict word and the two station variables. An unknown word's
// message must begin with the fixed text and quote the word.
TEST(CommandLine, HelpNamesEveryVerdictAndVariableAndAnUnknownWordIsNamed) {
    const std::string help = app::HelpText();
    for (const char* must : {"PASS", "FAIL", "LOAD", "WAIT", "STATION_LOCK_DIR", "STATION_SETTINGS_FILE"})
        EXPECT_NE(help.find(must), std::string::npos) << must;
    const std::string message = app::UnknownArgumentMessage("lgo");
    // rfind at position 0 returns 0 only when the message starts with the fixed text, so this
    // checks a prefix.
    EXPECT_EQ(message.rfind(app::texts::kUnknownArgument, 0), 0u) << "the fixed text first";
    EXPECT_NE(message.find("'lgo'"), std::string::npos) << message;
}

// A value already in the environment is overwritten, and of two uses of the same option the later
// value is the one applied.
TEST(CommandLine, ApplyingSetsTheVariablesALaterOptionWinning) {
    ::setenv("STATION_HEAD_MANUFACTURER", "from the environment", 1);
    app::ApplyEnvironment(Parse({"--head-manufacturer", "first", "--head-manufacturer", "second"}));
    // The variable is unset after the check so later tests in this process do not see it.
    EXPECT_STREQ(std::getenv("STATION_HEAD_MANUFACTURER"), "second");
    ::unsetenv("STATION_HEAD_MANUFACTURER");
}

}  // namespace
