/*
 * Writes a one-line-per-event text log of the reports exchanged with the head, and reads such a
 * log back. Open creates the file, and the constructor writes the header line. Record and Note
 * each build a line of elapsed seconds, a per-thread tag and an event name, then pass it to
 * WriteLine, which serialises writers on one mutex. ParseExchangeLog maps names back through the
 * same kEventNames table that LogEventName uses, so that table must follow the LogEvent order.
 */
#include "link/exchange_log.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>

#include "fileio/fileio.h"

namespace headlink {

namespace {

// A short number per thread, in the order threads first log something.
int ThreadNumber() {
    // The counter is shared by all threads, and each thread's thread_local copy is set once, on
    // its first call. The first thread to log is therefore T1, the next T2, and a thread keeps its
    // number for life.
    static std::atomic<int> next{1};
    thread_local const int number = next++;
    return number;
}

// Indexed by the LogEvent value, so this order must match the enumerators; ParseExchangeLog scans
// exactly these seven names.
constexpr const char* kEventNames[] = {"write", "read", "drop", "malformed", "timeout", "failed", "note"};

// Timeout, Failed and Note lines end after the event name, even when a report is passed.
bool CarriesReport(LogEvent e) {
    return e == LogEvent::Write || e == LogEvent::Read || e == LogEvent::Drop || e == LogEvent::Malformed;
}

}  // namespace

const char* LogEventName(LogEvent event) { return kEventNames[static_cast<int>(event)]; }

std::unique_ptr<ExchangeLog> ExchangeLog::Open(const std::string& path, std::string* error) {
    std::FILE* file = fileio::OpenStdioFile(fileio::PathFromUtf8(path), "w");
    if (!file) {
        // errno is read right after the failed open, so the message carries the system's reason
        // after the path.
        if (error) *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<ExchangeLog>(new ExchangeLog(file));
}

ExchangeLog::ExchangeLog(std::FILE* file) : file_(file), origin_(std::chrono::steady_clock::now()) {
    static const char header[] = "# station exchange log 1\n";
    WriteLine(header, sizeof header - 1);
}

ExchangeLog::~ExchangeLog() { std::fclose(file_); }

void ExchangeLog::WriteLine(const char* line, std::size_t length) {
    std::lock_guard lock(mutex_);
    std::fwrite(line, 1, length, file_);
    std::fflush(file_);  // what a line sends back must hold the last report before a crash
}

void ExchangeLog::Record(LogEvent event, const Report* report) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
    // Room for the stamp prefix, then a space and two hex digits for each of the kReportLength
    // bytes, and the newline.
    char line[64 + 3 * kReportLength];
    int n = std::snprintf(line, 64, "%.6f T%d %s", seconds, ThreadNumber(), LogEventName(event));
    if (report && CarriesReport(event)) {
        // Trailing zero bytes are left out: last ends at the highest non-zero index, so 00 aa 55
        // 21 followed by zeros logs as "00 aa 55 21". An all-zero report still logs its first
        // byte, because last stays 0.
        std::size_t last = 0;
        for (std::size_t i = 0; i < kReportLength; ++i)
            if ((*report)[i] != 0) last = i;
        static const char hex[] = "0123456789abcdef";
        for (std::size_t i = 0; i <= last; ++i) {
            line[n++] = ' ';
            line[n++] = hex[(*report)[i] >> 4];
            line[n++] = hex[(*report)[i] & 15];
        }
    }
    line[n++] = '\n';
    WriteLine(line, static_cast<std::size_t>(n));
}

void ExchangeLog::Note(std::string_view text) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
    // The prefix is formatted into 64 bytes, then cut to the length snprintf reports before the
    // text is appended.
    std::string line(64, '\0');
    line.resize(static_cast<std::size_t>(
        std::snprintf(line.data(), line.size(), "%.6f T%d note ", seconds, ThreadNumber())));
    for (char c : text) line.push_back(c == '\n' || c == '\r' ? ' ' : c);  // one line per event
    line.push_back('\n');
    WriteLine(line.data(), line.size());
}

std::optional<std::vector<LogEntry>> ParseExchangeLog(std::istream& in, std::string* error) {
    std::vector<LogEntry> entries;
    std::string line;
    int number = 0;
    auto fail = [&](const char* why) -> std::optional<std::vector<LogEntry>> {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines and '#' lines, such as the header, are skipped but still counted, so error
        // line numbers match the file.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        LogEntry e;
        std::string name;
        if (!(words >> e.seconds >> e.thread >> name)) return fail("expected time, thread and event");
        bool known = false;
        for (int i = 0; i < 7; ++i)
            if (name == kEventNames[i]) {
                e.event = static_cast<LogEvent>(i);
                known = true;
            }
        if (!known) return fail("unknown event");
        // The note text is the rest of the line, with leading whitespace dropped.
        if (e.event == LogEvent::Note) {
            std::getline(words >> std::ws, e.text);
        } else if (CarriesReport(e.event)) {
            std::string byte;
            std::size_t i = 0;
            // Each word is one byte. Missing bytes leave e.bytes zero, which restores the trailing
            // zeros that Record omits.
            while (words >> byte) {
                if (i >= kReportLength) return fail("more than 65 bytes");
                if (byte.size() != 2 || !std::isxdigit(static_cast<unsigned char>(byte[0])) ||
                    !std::isxdigit(static_cast<unsigned char>(byte[1])))
                    return fail("a byte is not two hex digits");
                e.bytes[i++] = static_cast<std::uint8_t>(std::stoi(byte, nullptr, 16));
            }
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace headlink
