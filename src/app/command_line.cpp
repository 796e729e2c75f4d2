/*
 * Parses the station's command line in a single pass into a CommandLine: the words that are not
 * options, an action (run, help, version or error), and the environment variables to set.
 * ApplyEnvironment then sets those variables, and AnswerCommandLine prints the help, the version
 * or the error. Each of the station's own options stands for an environment variable, and its
 * value is checked before it is kept. Qt's options are recognised only so that they, and their
 * values, are skipped. The first bad option ends parsing with an Error whose message points to
 * --help; the other functions build the help, version and unknown-word texts.
 */
#include "app/command_line.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/texts.h"
#include "station_version.h"

namespace app {

namespace {

// Options that stand for an environment variable read elsewhere in the program.
struct EnvironmentOption {
    // The option as typed, with two dashes; only exact matches count, so "-control" is not this
    // option.
    std::string_view name;
    std::string_view variable;
    // Named in the failure message when the value is missing, empty or malformed.
    std::string_view valueName;
};
// Each of these options takes its value either inline as --name=value or from the next argument.
constexpr std::array kEnvironmentOptions{
    EnvironmentOption{"--control", "STATION_CONTROL_LISTEN", "HOST:PORT"},
    EnvironmentOption{"--exchange-log", "STATION_EXCHANGE_LOG", "FILE"},
    EnvironmentOption{"--head-manufacturer", "STATION_HEAD_MANUFACTURER", "TEXT"},
    EnvironmentOption{"--option-access-code", "STATION_OPTION_ACCESS_CODE", "CODE"},
};

// QApplication's own options, taken from argv by Qt itself; accepted with one dash or two.
struct QtOption {
    std::string_view name;
    // Whether a value follows; when it is not given inline, the next argument is consumed as that
    // value.
    bool takesValue;
};
constexpr std::array kQtOptions{
    QtOption{"platform", true},  QtOption{"platformpluginpath", true}, QtOption{"platformtheme", true},
    QtOption{"plugin", true},    QtOption{"qwindowgeometry", true},    QtOption{"qwindowtitle", true},
    QtOption{"qwindowicon", true}, QtOption{"style", true},            QtOption{"stylesheet", true},
    QtOption{"session", true},   QtOption{"display", true},            QtOption{"geometry", true},
    QtOption{"reverse", false},  QtOption{"nograb", false},            QtOption{"dograb", false},
    QtOption{"sync", false},     QtOption{"widgetcount", false},
};

// The head's option access code is ten ASCII characters: two letters, then eight digits.
bool IsAccessCode(std::string_view code) {
    // For example, "AB12345678" passes, "A123456789" fails at index 1, and nine or eleven
    // characters fail at once. Each byte is cast to unsigned char because isalpha and isdigit are
    // undefined for negative char values.
    if (code.size() != 10) return false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const auto c = static_cast<unsigned char>(code[i]);
        if (i < 2 ? !std::isalpha(c) : !std::isdigit(c)) return false;
    }
    return true;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string SeeHelp() { return std::string("; see '") + texts::kProgramName + " --help'"; }

// The message reads "<program>: <what>; see '<program> --help'"; any words or environment entries
// gathered so far are dropped.
CommandLine Failure(std::string what) {
    CommandLine failed;
    failed.action = CommandLine::Action::Error;
    failed.error = std::string(texts::kProgramName) + ": " + std::move(what) + SeeHelp();
    return failed;
}

// The name of a '-'/'--' argument and its inline "=value", if any.
std::pair<std::string_view, std::optional<std::string_view>> SplitOption(std::string_view arg) {
    // Splits at the first '=', so "--exchange-log=a=b" gives the value "a=b". "--control=" gives
    // an empty value, which the caller rejects as empty.
    const auto equals = arg.find('=');
    if (equals == std::string_view::npos) return {arg, std::nullopt};
    return {arg.substr(0, equals), arg.substr(equals + 1)};
}

// Strips two dashes or one, so "-style" and "--style" both match "style"; any inline value has
// already been split off by the caller.
const QtOption* FindQtOption(std::string_view name) {
    if (name.starts_with("--")) name.remove_prefix(2);
    else name.remove_prefix(1);
    for (const auto& option : kQtOptions)
        if (option.name == name) return &option;
    return nullptr;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    // Once set by "--", every later argument is kept as a word, even one that starts with a dash.
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" and any argument not starting with '-' are kept as words, in order.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            result.words.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help wins over version in either order, because Help is always set and Version only when
        // Help is not. Parsing goes on, so "--help --bogus" still ends as an Error.
        if (arg == "--help" || arg == "-h") {
            result.action = CommandLine::Action::Help;
            continue;
        }
        if (arg == "--version") {
            if (result.action != CommandLine::Action::Help) result.action = CommandLine::Action::Version;
            continue;
        }
        const auto [name, inlineValue] = SplitOption(arg);
        const EnvironmentOption* known = nullptr;
        // There is no break, but the names are distinct, so at most one option matches.
        for (const auto& option : kEnvironmentOptions)
            if (option.name == name) known = &option;
        if (known) {
            std::string value;
            // A value taken from the next argument may itself start with a dash; "--control -x"
            // takes "-x" as the address.
            if (inlineValue) value = *inlineValue;
            else if (i + 1 < argc) value = argv[++i];
            else return Failure("option " + std::string(name) + " needs a " + std::string(known->valueName));
            if (value.empty()) return Failure("option " + std::string(name) + " needs a non-empty " +
                                              std::string(known->valueName));
            // Only the access code is checked for form; every other value is checked only for
            // being empty.
            if (known->variable == "STATION_OPTION_ACCESS_CODE" && !IsAccessCode(value))
                return Failure("option " + std::string(name) + " wants two letters and eight digits, not " +
                               Quoted(value));
            // A repeated option adds another entry, and ApplyEnvironment sets the entries in
            // order, so the last one wins.
            result.environment.emplace_back(known->variable, value);
            continue;
        }
        if (const QtOption* qt = FindQtOption(name)) {
            // For a Qt option that takes a value, ++i skips the next argument; a value at the end
            // of argv is an error. Values, inline or not, are never checked.
            if (qt->takesValue && !inlineValue && ++i >= argc)
                return Failure("option " + std::string(name) + " needs a value");
            continue;
        }
        // The whole argument is quoted, inline value included.
        return Failure("unknown option " + Quoted(arg));
    }
    return result;
}

void ApplyEnvironment(const CommandLine& commandLine) {
    // The overwrite flag 1 lets an option replace a variable already set in the environment, as
    // the help text promises.
    for (const auto& [variable, value] : commandLine.environment) ::setenv(variable.c_str(), value.c_str(), 1);
}

// Returns 0 after help or version, 2 after an error, and 0 without printing anything for Run, so a
// caller must check the action to tell Run apart from Help or Version.
int AnswerCommandLine(const CommandLine& commandLine, std::FILE* out, std::FILE* err) {
    switch (commandLine.action) {
        case CommandLine::Action::Help: std::fputs(HelpText().c_str(), out); return 0;
        case CommandLine::Action::Version: std::fputs(VersionText().c_str(), out); return 0;
        case CommandLine::Action::Error: std::fprintf(err, "%s\n", commandLine.error.c_str()); return 2;
        case CommandLine::Action::Run: break;
    }
    return 0;
}

std::string UnknownWordNotice(const std::string& word) {
    return std::string(texts::kProgramName) + ": unknown argument " + Quoted(word) +
           ", starting the station window" + SeeHelp();
}

// The kUnknownArgument text, then the quoted word on its own line.
std::string UnknownArgumentMessage(const std::string& word) {
    return std::string(texts::kUnknownArgument) + "\n" + Quoted(word);
}

std::string VersionText() {
    return std::string(texts::kProgramName) + " " + station::kVersionText +
           "\n"
           "License GPL-3.0-or-later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string HelpText() {
    const std::string program = texts::kProgramName;
    // The options and exit statuses listed here match ParseCommandLine and AnswerCommandLine
    // above; a change to either should be made here too.
    return "Usage: " + program + " [OPTION]... [logo | recover]\n"
           "Sensor test station: measures every channel of the units on the USB test head,\n"
           "judges them against their baselines and limits and shows PASS, FAIL or LOAD per\n"
           "unit, or WAIT while a unit has no fresh readings yet.\n"
           "\n"
           "Modes (the first word only, exactly as written):\n"
           "  (none)      the station window\n"
           "  logo        the logo keyword tool\n"
           "  recover     the quick recovery tool\n"
           "  Any other word shows an error message, then the station window.\n"
           "\n"
           "Options:\n"
           "  --control HOST:PORT        open the control port on HOST:PORT for this run\n"
           "                             (127.0.0.1:7070; sets STATION_CONTROL_LISTEN)\n"
           "  --exchange-log FILE        write every report exchanged with the head to FILE\n"
           "                             (sets STATION_EXCHANGE_LOG)\n"
           "  --head-manufacturer TEXT   the head's USB manufacturer string\n"
           "                             (sets STATION_HEAD_MANUFACTURER)\n"
           "  --option-access-code CODE  the head's access code for option writes, two letters\n"
           "                             and eight digits (sets STATION_OPTION_ACCESS_CODE)\n"
           "  -h, --help                 show this help and exit\n"
           "      --version              show the version and exit\n"
           "Qt's own options (-platform NAME, -style NAME, -reverse, ...) are passed to Qt.\n"
           "\n"
           "Environment:\n"
           "  STATION_HEAD=sim           use the built-in simulated head instead of a USB head\n"
           "  STATION_SIM_LAYOUT=RxC     rows x columns of the simulated station (default 2x2)\n"
           "  STATION_SIM_POLL_US=N      the simulated head's USB poll interval in microseconds,\n"
           "                             125 to 10000 (default 1000; or head/simPollMicros)\n"
           "  STATION_SCREENSHOT=FILE    save a picture of the window to FILE (PNG), then exit\n"
           "  STATION_QUIT_AFTER_MS=N    exit after N milliseconds (default 3000 with a\n"
           "                             screenshot)\n"
           "  STATION_SETTINGS_FILE=FILE the station's settings file (default\n"
           "                             ~/.config/sensor-station/station.conf)\n"
           "  STATION_EXCHANGE_LOG, STATION_HEAD_MANUFACTURER, STATION_OPTION_ACCESS_CODE\n"
           "                             as the options above; an option wins\n"
           "  STATION_CONTROL_TOKEN=TEXT the control port's token, when it is open to other\n"
           "                             computers (instead of the token file)\n"
           "  STATION_UPDATE_URL=URL     the version file the update check reads\n"
           "  STATION_LOCK_DIR=DIR       the folder of the lock that keeps a second station\n"
           "                             window from starting (default $XDG_RUNTIME_DIR)\n"
           "  STATION_CFX_PASSWORD=TEXT  the password of the CFX broker's login (else the file\n"
           "                             cfx-password beside the settings file, owner only)\n"
           "\n"
           "Exit status: 0 when the window closes or after --help and --version; 2 for an\n"
           "unknown option or an option whose value is missing or malformed.\n"
           "See " + program + "(1).\n";
}

}  // namespace app
