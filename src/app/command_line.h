#pragma once
// The station program's command line, read before any window or Qt object exists, so --help
// and --version work without a display. Options may stand anywhere; the words that are not
// options keep their old meaning (the first one chooses the start mode).
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // The arguments that are not options, in order; the first chooses the start mode.
    std::vector<std::string> words;
    // Environment variables set by options, in the order given (a later one wins).
    std::vector<std::pair<std::string, std::string>> environment;
    // For Action::Error: one line naming the wrong argument.
    std::string error;
};

// Reads argv[1..argc-1]. Qt's own options (-platform NAME, -style NAME, -reverse, ...) are
// let through for QApplication; any other argument starting with '-' is an error.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Sets the environment variables of the options, before anything reads them.
void ApplyEnvironment(const CommandLine& commandLine);

// Answers --help (stdout, 0), --version (stdout, 0) or an error (stderr, 2); returns the exit
// code. Only for actions other than Run.
int AnswerCommandLine(const CommandLine& commandLine, std::FILE* out, std::FILE* err);

// The line written to stderr for a first word that chooses no mode (the window then carries on).
std::string UnknownWordNotice(const std::string& word);
// The message box for an unknown mode word: its fixed text, then the word itself.
std::string UnknownArgumentMessage(const std::string& word);

std::string HelpText();
std::string VersionText();

}  // namespace app
