/*
 * Splits incoming bytes into lines and keeps an unfinished tail in partial_ between Feed calls.
 */
#include "control/line_reader.h"

namespace control {

std::vector<QByteArray> LineReader::Feed(const QByteArray& bytes) {
    std::vector<QByteArray> lines;
    if (overflowed_) return lines;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', from);
        const qsizetype end = nl < 0 ? bytes.size() : nl;
        // The limit counts the bytes before '\n', a trailing '\r' included: with max_ 10 and 8
        // bytes held, 3 more bytes overflow.
        if (partial_.size() + (end - from) > max_) {
            overflowed_ = true;
            partial_.clear();
            // Lines completed earlier in this same call are still returned.
            return lines;
        }
        partial_.append(bytes.constData() + from, end - from);
        if (nl < 0) break;
        if (partial_.endsWith('\r')) partial_.chop(1);
        lines.push_back(std::move(partial_));
        partial_ = QByteArray();
        from = nl + 1;
    }
    return lines;
}

}  // namespace control
