#pragma once
// One line of comma-separated values, quoted where a field needs it.
#include <span>
#include <string>

namespace stats {

// Fields holding a comma, a quote or a line break are quoted, their quotes doubled; the line
// ends with "\r\n" as spreadsheet programs expect.
std::string CsvLine(std::span<const std::string> fields);

}  // namespace stats
