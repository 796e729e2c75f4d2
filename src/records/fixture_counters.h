#pragma once
// Contact cycles per fixture and position as plain numbers: what the counters hold, where the
// warning and the stop lie, and the false-FAIL indicator (the share of a position's FAILs whose
// serial passed on a retest at another position: a worn pin fails good panels).
#include <QString>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "records/test_record.h"

namespace records {

struct ContactKey {
    QString fixture;
    int col = 0, row = 0;
    bool operator<(const ContactKey& o) const {
        return std::tie(fixture, col, row) < std::tie(o.fixture, o.col, o.row);
    }
    bool operator==(const ContactKey&) const = default;
};

struct ContactLimits {
    long long warnAt = 0;  // fixture/warnAt; 0: no warning
    long long stopAt = 0;  // fixture/stopAt; 0: no stop
};

enum class ContactLevel { Normal, Warn, Stop };
// Warn from warnAt cycles on, stop from stopAt on (the stop wins where both are reached).
ContactLevel LevelOf(long long contacts, const ContactLimits& limits);

// 48200 -> "48 200": digits in groups of three, as the counters are shown in both languages.
QString GroupedNumber(long long n);
// "contacts 48 200 / 50 000"; the limit shown is the next one ahead (stop once warned).
QString ContactsText(long long contacts, const ContactLimits& limits);

// The counters of one station: loaded from the records file, counted on as parts are judged,
// reset per position or for a whole fixture. A record counts when it carries a fixture and
// ended after the last reset of its position: the same rule the file is read with, so the
// count in memory and the count a restart reads agree.
class ContactCounters {
public:
    struct Count {
        long long contacts = 0;
        std::int64_t sinceMs = 0;  // the last reset, 0: none
    };
    void Load(std::map<ContactKey, Count> stored) { counts_ = std::move(stored); }
    // Adds what the file held up to the start to what was counted since (read off the UI thread).
    void Merge(const std::map<ContactKey, Count>& stored);
    // One contact cycle for a judged part or a golden run; false when it does not count.
    bool Add(const QString& fixture, int col, int row, std::int64_t endMs);
    // col -1: every position of the fixture.
    void Reset(const QString& fixture, int col, int row, std::int64_t ms);
    Count At(const QString& fixture, int col, int row) const;
    const std::map<ContactKey, Count>& All() const { return counts_; }

private:
    std::map<ContactKey, Count> counts_;
    std::map<QString, std::int64_t> fixtureResets_;  // whole-fixture resets seen here
};

// One judged part as the indicator needs it.
struct JudgedPart {
    QString fixture;
    QString serial;
    std::int64_t endMs = 0;
    int col = 0, row = 0;
    QString verdict;
};
struct FalseFailRow {
    int fails = 0;             // FAIL records with a serial
    int passedElsewhere = 0;   // of those, the serial passed later at another position
    int failsWithoutSerial = 0;  // cannot be followed
    // passedElsewhere of fails in percent; -1 without fails.
    double Share() const { return fails ? 100.0 * passedElsewhere / fails : -1.0; }
};
std::map<ContactKey, FalseFailRow> FalseFailIndicator(std::vector<JudgedPart> parts);

}  // namespace records
