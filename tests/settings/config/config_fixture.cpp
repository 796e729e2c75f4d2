/*
 * Helpers for the config-file tests. A Rig puts a simulated head on a simulated bus with a link
 * and a logging clock, and BringUp reads the head's config and unit table and sets the station
 * grid. ReadUnit and WriteUnit reach a unit's memory areas directly in the simulated head, not
 * through the link. EventLog merges notes with the commands sent to the head into a list of
 * tokens, and Record starts a fresh log with the trace cleared. TempDir, ReadText, WriteText and
 * Crlf handle files byte for byte.
 */
#include "config_fixture.h"

#include <cstdio>
#include <random>

namespace configtest {

namespace {

// Output reports of each command the configuration file uses (and of the ones it must not).
int ReportsOf(std::uint8_t code) {
    // Tokens uses this count to step over continuation reports. Unknown codes count as one report,
    // so any command still moves the walk forward.
    switch (code) {
        case headlink::CMD_UNIT_SEND: case headlink::CMD_WRITE_BLOCK: case headlink::CMD_WRITE_MEM:
            return 3;
        case headlink::CMD_UNIT_RECEIVE: case headlink::CMD_PROBE_STATE: case headlink::CMD_READ_BLOCK:
        case headlink::CMD_READ_MEM: case headlink::CMD_WRITE_IO:
            return 2;
        default:
            return 1;
    }
}

// h is a command's first report, and p is its second, or h itself when the command spans one
// report. Byte 3 of h holds the command code. For memory commands the address is big-endian in
// p[1..2] and the length is in p[3], so p[1]=0x01, p[2]=0x20 and p[3]=64 give WRITE_MEM 0120/64.
std::string CommandToken(const headlink::Report& h, const headlink::Report& p) {
    char buf[48];
    switch (h[3]) {
        case headlink::CMD_READ_MEM:
        case headlink::CMD_WRITE_MEM:
            std::snprintf(buf, sizeof buf, "%s %04X/%d",
                          h[3] == headlink::CMD_READ_MEM ? "READ_MEM" : "WRITE_MEM",
                          (p[1] << 8) | p[2], p[3]);
            break;
        case headlink::CMD_READ_BLOCK: std::snprintf(buf, sizeof buf, "READ_BLOCK %d", p[1]); break;
        case headlink::CMD_WRITE_BLOCK: std::snprintf(buf, sizeof buf, "WRITE_BLOCK %d", p[1]); break;
        case headlink::CMD_RESTART: std::snprintf(buf, sizeof buf, "RESTART"); break;
        case headlink::CMD_READ_FWINFO: std::snprintf(buf, sizeof buf, "FWINFO"); break;
        default: std::snprintf(buf, sizeof buf, "CMD %02X", h[3]);
    }
    return buf;
}

// Returns only the reports sent to the head, in trace order.
std::vector<headlink::Report> SentReports(const headsim::SimHead& head) {
    std::vector<headlink::Report> sent;
    for (const auto& e : head.Trace())
        if (e.direction == headsim::TraceEntry::Direction::ToHead) sent.push_back(e.bytes);
    return sent;
}

// Reads N bytes as N/2 little-endian values, so the bytes 0x0B and 0x02 become 0x020B, which is
// 523.
template <std::size_t N>
std::array<std::uint16_t, N / 2> U16s(const std::vector<std::uint8_t>& bytes) {
    std::array<std::uint16_t, N / 2> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return out;
}

// The inverse of U16s, low byte first, turning 64 values into 128 bytes.
std::vector<std::uint8_t> Bytes(const std::array<std::uint16_t, 64>& values) {
    std::vector<std::uint8_t> out;
    for (const auto v : values) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

}  // namespace

// Tags the note with the count of reports sent so far, so Tokens places it before the next command
// sent.
void EventLog::Note(std::string text) {
    const std::size_t at = SentReports(head_).size();
    std::lock_guard lock(mutex_);
    events_.emplace_back(at, std::move(text));
}

// The events are copied under the lock, and then the sent reports are walked. Before each command,
// every note whose index is at or below i is emitted. A note at 0, a three-report WRITE_MEM and a
// note at 3 give the note, then WRITE_MEM, then the note. A trailing command with too few reports
// ends the walk, and the remaining notes are appended.
std::vector<std::string> EventLog::Tokens() const {
    const auto sent = SentReports(head_);
    std::vector<std::pair<std::size_t, std::string>> events;
    {
        std::lock_guard lock(mutex_);
        events = events_;
    }
    std::vector<std::string> out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < sent.size();) {
        while (next < events.size() && events[next].first <= i) out.push_back(events[next++].second);
        const auto n = static_cast<std::size_t>(ReportsOf(sent[i][3]));
        if (i + n > sent.size()) break;
        out.push_back(CommandToken(sent[i], sent[i + (n > 1 ? 1 : 0)]));
        i += n;
    }
    while (next < events.size()) out.push_back(events[next++].second);
    return out;
}

UnitContent ReadUnit(const headsim::SimHead& head, int unit) {
    UnitContent c;
    // Each unit table entry is 4 bytes, so unit n starts at address 4n.
    const auto entry = head.Memory(static_cast<std::uint16_t>(4 * unit), 4);
    c.entry = headlink::UnitTableEntry::Decode(std::span<const std::uint8_t, 4>(entry.data(), 4));
    const auto at = [unit](std::uint16_t offset) { return headlink::UnitAreaAddress(unit, offset); };
    c.reference = U16s<128>(head.Memory(at(headlink::kReferenceOffset), 128));
    c.high = U16s<128>(head.Memory(at(headlink::kThresholdHighOffset), 128));
    c.low = U16s<128>(head.Memory(at(headlink::kThresholdLowOffset), 128));
    const auto mask = head.Memory(at(headlink::kMaskOffset), 64);
    const auto order = head.Memory(at(headlink::kChannelOrderOffset), 64);
    std::copy(mask.begin(), mask.end(), c.mask.begin());
    std::copy(order.begin(), order.end(), c.order.begin());
    // 26 bytes is the size of UnitParameterRecord::Decode's span.
    const auto params = head.Memory(at(headlink::kUnitParameterOffset), 26);
    c.params = headlink::UnitParameterRecord::Decode(
        std::span<const std::uint8_t, headlink::UnitParameterRecord::kSize>(params.data(), 26));
    return c;
}

// The inverse of ReadUnit. Every area is written, even unchanged ones, so the head ends up holding
// exactly c.
void WriteUnit(headsim::SimHead& head, int unit, const UnitContent& c) {
    std::array<std::uint8_t, 4> entry{};
    c.entry.Encode(entry);
    head.SetMemory(static_cast<std::uint16_t>(4 * unit), {entry.begin(), entry.end()});
    const auto at = [unit](std::uint16_t offset) { return headlink::UnitAreaAddress(unit, offset); };
    head.SetMemory(at(headlink::kReferenceOffset), Bytes(c.reference));
    head.SetMemory(at(headlink::kThresholdHighOffset), Bytes(c.high));
    head.SetMemory(at(headlink::kThresholdLowOffset), Bytes(c.low));
    head.SetMemory(at(headlink::kMaskOffset), {c.mask.begin(), c.mask.end()});
    head.SetMemory(at(headlink::kChannelOrderOffset), {c.order.begin(), c.order.end()});
    const auto params = c.params.Encode();
    head.SetMemory(at(headlink::kUnitParameterOffset), {params.begin(), params.end()});
}

std::array<std::uint8_t, 64> IdentityOrder() {
    std::array<std::uint8_t, 64> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(i);
    return order;
}

// headId is computed from bus and head, so those two must be declared before it in Rig.
Rig::Rig(std::shared_ptr<headsim::SimHead> simHead)
    : bus(std::make_shared<headsim::SimBus>()),
      head(std::move(simHead)),
      headId(bus->AddHead(head)),
      clock(std::make_shared<LoggingClock>()),
      link(bus, clock) {
    // A zero restart delay and a 200 ms read timeout keep restarts and missing replies from
    // slowing the tests.
    bus->SetRestartDelay(std::chrono::milliseconds(0));
    link.SetReadTimeout(std::chrono::milliseconds(200));
    link.ConnectHead();
}

void Rig::BringUp() {
    ASSERT_TRUE(link.ReadConfigRecord());
    ASSERT_TRUE(link.ReadUnitTable());
    const headlink::ConfigRecord c = link.Config();
    // The station grid follows the head's expand-board rows and columns. A failed ASSERT above
    // ends only this helper, not the calling test.
    state.Locked([&](engine::StationData& d) { d.SetGrid(c.EXPANDBOARDROW, c.EXPANDBOARDCOL); });
}

// The clock and UI are detached before the old log is replaced, so neither points to a destroyed
// EventLog. Clearing the trace makes report indices start again at 0. The returned log stays valid
// until the next call.
EventLog& Rig::Record(bool probeLocks) {
    clock->Attach(nullptr);
    ui.Attach(nullptr);
    log = std::make_unique<EventLog>(*head, link.SequenceLock(), probeLocks);
    head->ClearTrace();
    clock->Attach(log.get());
    ui.Attach(log.get());
    return *log;
}

TempDir::TempDir() {
    // A random number plus a process-wide counter keep directory names apart within one run and
    // across runs.
    static std::atomic<int> counter{0};
    std::random_device rd;
    path_ = fs::temp_directory_path() /
            ("config_tests_" + std::to_string(rd()) + "_" + std::to_string(counter++));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(path_, ec);
}

std::string ReadText(const fs::path& path) {
    // Binary mode keeps CRLF line ends exactly as stored.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Inserts a carriage return before every newline, so an existing CRLF would become CR CR LF.
std::string Crlf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace configtest
