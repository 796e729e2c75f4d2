#pragma once
// The exchange log: every report written to and read from the head, with a monotonic time
// stamp and the thread, plus time-outs and the replies thrown away to stay in step. One line
// per event, readable by a person and parsed back by ParseExchangeLog (the simulated head
// replays a log's replies from it):
//
//   # station exchange log 1
//   0.001234 T2 write 00 aa 55 21 00 f9 40
//   0.002301 T2 read 00 01 02
//   1.003311 T3 timeout
//
// Time is seconds since the log was opened; the bytes are the 65-byte report in hex up to its
// last non-zero byte (the rest are zero). Events: write, read, drop (a reply nobody asked for,
// thrown away), malformed (a report of the wrong length), timeout, failed (the device is
// gone), note (free text, e.g. the head's strings).
#include <chrono>
#include <cstdio>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/report.h"

namespace headlink {

enum class LogEvent { Write, Read, Drop, Malformed, Timeout, Failed, Note };

class ExchangeLog {
public:
    // Opens (truncates) the file named by `path` (UTF-8); nullptr when it cannot be opened, with
    // the reason in *error.
    static std::unique_ptr<ExchangeLog> Open(const std::string& path, std::string* error = nullptr);
    ~ExchangeLog();
    ExchangeLog(const ExchangeLog&) = delete;
    ExchangeLog& operator=(const ExchangeLog&) = delete;

    // One event; the report is written for write, read, drop and malformed. Any thread.
    void Record(LogEvent event, const Report* report = nullptr);
    void Note(std::string_view text);

private:
    explicit ExchangeLog(std::FILE* file);
    void WriteLine(const char* line, std::size_t length);

    std::mutex mutex_;
    std::FILE* file_;
    std::chrono::steady_clock::time_point origin_;
};

struct LogEntry {
    double seconds = 0;
    std::string thread;
    LogEvent event = LogEvent::Note;
    Report bytes{};    // write, read, drop, malformed
    std::string text;  // note
};

// The entries of a log in file order. A line that is not a valid entry ends the parse with
// its line number and the reason in *error (nullopt returned); comments are skipped.
std::optional<std::vector<LogEntry>> ParseExchangeLog(std::istream& in, std::string* error = nullptr);

const char* LogEventName(LogEvent event);

}  // namespace headlink
