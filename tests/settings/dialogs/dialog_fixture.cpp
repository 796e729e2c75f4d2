/*
 * Turns a simulated head's trace into readable command tokens, keeps the tokens that start with a
 * prefix, reads a unit's parameter record straight from simulated memory, and sends synthetic
 * mouse and key events to widgets. Tokens looks only at host-to-head entries. It groups them into
 * commands of one to three reports, chosen by the command byte of each command's first report.
 * Pause notes go in between, before the first command that starts at or after the trace size the
 * note recorded.
 */
#include "dialog_fixture.h"

#include <QKeyEvent>

namespace dialogtest {

std::vector<std::string> Tokens(const std::vector<headsim::TraceEntry>& trace,
                                const std::vector<NotingClock::Note>& pauses) {
    // The number of consecutive host reports one command takes, chosen by byte 3 of its first
    // report; codes not listed take a single report.
    auto reportsOf = [](int code) {
        switch (code) {
            case 0x1B: case 0x20: case 0x22: return 3;
            case 0x1A: case 0x1C: case 0x21: case 0x23: case 0x25: return 2;
            default: return 1;
        }
    };
    std::vector<std::string> out;
    std::size_t nextPause = 0;
    // Emits, in order, each pause whose recorded trace size is at most `index`. nextPause is
    // shared across calls, so each note is emitted once, and the notes must be sorted by `at`.
    auto pausesUpTo = [&](std::size_t index) {
        for (; nextPause < pauses.size() && pauses[nextPause].at <= index; ++nextPause)
            out.push_back(pauses[nextPause].text);
    };
    std::vector<std::size_t> sent;  // trace indices of the host's reports
    for (std::size_t i = 0; i < trace.size(); ++i)
        if (trace[i].direction == headsim::TraceEntry::Direction::ToHead) sent.push_back(i);
    for (std::size_t k = 0; k < sent.size();) {
        const auto& h = trace[sent[k]].bytes;
        const std::size_t n = static_cast<std::size_t>(reportsOf(h[3]));
        // A final command whose later reports are missing is dropped rather than read past the
        // end; the pauses still left are flushed after the loop.
        if (k + n > sent.size()) break;
        // A pause noted at size s came before trace entry s existed. Example: a note at 3 with a
        // command starting at index 3 gives "P20" and then that command's token.
        pausesUpTo(sent[k]);
        // Operands come from the second report when the command spans several, otherwise from the
        // first. Example: p[1]=0x03, p[2]=0x00, p[3]=26 format as "READ_MEM 0300/26".
        const auto& p = n > 1 ? trace[sent[k + 1]].bytes : h;
        char buf[64];
        switch (h[3]) {
            case headlink::CMD_READ_MEM:
            case headlink::CMD_WRITE_MEM:
                std::snprintf(buf, sizeof buf, "%s %04X/%d", h[3] == headlink::CMD_READ_MEM ? "READ_MEM" : "WRITE_MEM",
                              (p[1] << 8) | p[2], p[3]);
                break;
            case headlink::CMD_READ_BLOCK: std::snprintf(buf, sizeof buf, "READ_BLOCK %d", p[1]); break;
            case headlink::CMD_WRITE_BLOCK: std::snprintf(buf, sizeof buf, "WRITE_BLOCK %d", p[1]); break;
            default: std::snprintf(buf, sizeof buf, "CMD %02X", h[3]);
        }
        out.push_back(buf);
        k += n;
    }
    // Pauses noted after the last complete command go at the end.
    pausesUpTo(trace.size());
    return out;
}

std::vector<std::string> Only(const std::vector<std::string>& tokens, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& t : tokens)
        if (t.rfind(prefix, 0) == 0) out.push_back(t);
    return out;
}

headlink::UnitParameterRecord HeadRig::Parameters(unsigned unit) const {
    // Reads directly from the simulated head's memory rather than through the link, so it shows
    // what was actually stored.
    const auto bytes = Memory(unit, headlink::kUnitParameterOffset, headlink::UnitParameterRecord::kSize);
    // The fixed-extent span needs bytes.size() to equal kSize.
    return headlink::UnitParameterRecord::Decode(
        std::span<const std::uint8_t, headlink::UnitParameterRecord::kSize>(bytes.data(), bytes.size()));
}

void Click(QWidget* widget, QPoint at) {
    // QMouseEvent takes both the widget-local point and its screen position.
    const QPointF local(at), global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The release reports NoButton as the held buttons, because none is down once it is released.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void Key(QWidget* widget, int key) {
    // Only a press is sent, with no release; widgets that act on KeyPress respond to it.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

}  // namespace dialogtest
