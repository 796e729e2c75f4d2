#pragma once
// station-records cfx: the CFX messages waiting for the broker and those it set aside; with
// --resend it sends them now (set-aside ones again too), with --dry-run it prints the JSON it
// would send and changes nothing.
#include <QTextStream>

#include "cli/cli_options.h"

namespace cli {

int Cfx(const Options& options, QTextStream& out, QTextStream& err);

}  // namespace cli
