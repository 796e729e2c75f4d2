/*
 * Joins fields into one CSV record. Only fields holding a comma, quote, CR or LF are wrapped in
 * quotes.
 */
#include "stats/csv_line.h"

namespace stats {

std::string CsvLine(std::span<const std::string> fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        const std::string& f = fields[i];
        if (f.find_first_of(",\"\r\n") == std::string::npos) {
            line += f;
            continue;
        }
        line += '"';
        for (char ch : f) {
            // A quote is written twice inside the quoted field, so a"b becomes "a""b".
            if (ch == '"') line += '"';
            line += ch;
        }
        line += '"';
    }
    return line + "\r\n";
}

}  // namespace stats
