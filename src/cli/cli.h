#pragma once
// The command line of station-records as a function, so tests run it in-process.
#include <QStringList>
#include <QTextStream>

namespace cli {

// Exit codes: success, nothing found (a range without records), a usage error, and an error of
// a database, a server or a file (the message says what and where).
enum ExitCode : int { kOk = 0, kNothingFound = 1, kUsage = 2, kFailed = 3 };

// args without the program name, e.g. {"yield", "--by", "position,day"}.
int Run(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace cli
