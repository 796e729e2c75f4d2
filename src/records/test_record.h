#pragma once
// One tested part at one unit position, as it is stored and exported, and the change-log entry.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace records {

// What ended a part: the operator's acknowledgement, the automatic latch reset, "Record now",
// closing, a serial scanned for a position whose part already had one, the panel taken out
// (presence rule) and the handler's end of test.
enum class PartEnd { Acknowledged, LatchReset, RecordNow, Closing, Scan, Removed, EndOfTest };
QString PartEndName(PartEnd end);
// The event a stored name stands for; nothing for a name this program does not know.
std::optional<PartEnd> PartEndFromName(const QString& name);

// One reason a unit failed while the part was on the fixture. Per channel and class the worst
// reading seen is kept (the highest above an upper limit, the lowest below a lower one).
struct FailReason {
    int channel = -1;  // -1: the similarity against its threshold
    QString kind;      // "HIGH", "LOW" or "SIMILARITY"
    double reading = 0;
    double limit = 0;
    bool operator==(const FailReason&) const = default;
};

struct ChannelSpan {
    std::uint16_t last = 0, lowest = 0, highest = 0;
    bool operator==(const ChannelSpan&) const = default;
};

struct TestRecord {
    QString id;  // unique (UUID text)
    QString station;
    QString operatorName;
    QString programVersion;
    QString firmware;    // the head's firmware version text
    QString deviceType;  // the head's device type
    QString setupFingerprint;
    QString setupText;  // stored once per fingerprint
    std::int64_t startMs = 0;  // milliseconds since the epoch, UTC
    std::int64_t endMs = 0;
    int row = 0, col = 0, unit = 0;
    QString serial;    // empty when none was scanned
    bool serialCut = false;  // the scan was longer than kMaxSerialLength and was cut
    // Which test of this serial on this line it is (1: the first); 0 without a serial, and
    // until the local database counts it when it stores the record.
    int attempt = 0;
    QString verdict;   // "PASS", "FAIL" or "LOAD"
    bool failedAnyTime = false;
    std::vector<FailReason> reasons;
    int latched = 0, judged = 0;  // touch coverage
    std::vector<ChannelSpan> channels;  // one per channel below the channel count
    PartEnd endedBy = PartEnd::Acknowledged;
    // False for a part that closing ended with no act saying it was tested (panels read but
    // never acknowledged); counters and yields leave such records out unless asked.
    bool confirmed = true;
    // What the MES said of the part: "checked in", "refused by MES: <result>: <message>" or
    // "not checked in"; empty when the MES had no part in it (off, or no serial). A record with
    // a mark has its result sent to the MES (check-out).
    QString mes;
    // The fixture the part was tested in (fixture/id or the last fixture scanned); empty: none
    // known. Its contact counters count this record.
    QString fixture;
};

// A change to what judges a part, or to the counters.
struct ChangeEntry {
    QString id;
    QString station;
    QString operatorName;
    std::int64_t timeMs = 0;
    int unit = -1;  // -1: the whole station
    QString what;
    QString before, after;
};

// Serial numbers are stored as given up to this many characters.
inline constexpr int kMaxSerialLength = 64;

QString NewRecordId();

}  // namespace records
