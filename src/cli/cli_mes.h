#pragma once
// station-records mes: the check-outs the MES has not received (waiting and refused), and
// sending them again.
#include <QTextStream>

#include "cli/cli_options.h"

namespace cli {

int Mes(const Options& options, QTextStream& out, QTextStream& err);

}  // namespace cli
