#pragma once
// When a position needs a golden-panel check, as a rule on plain times: a check is due when
// the position has none, when its last one failed, when anything that can move the station's
// readings happened after its last one (a new shift, a changed set-up of its unit, "Reset
// counters", its fixture counter reset, another fixture put on), or when `golden/everyHours`
// have passed since it.
#include <QString>
#include <cstdint>

namespace records {

enum class GoldenDue { No, Never, Failed, Shift, Setup, Counters, FixtureReset, FixtureChanged, Hours };

// The last golden check at a position; ms 0: none.
struct GoldenMark {
    std::int64_t ms = 0;
    bool ok = false;
};

// The latest moment of each trigger that concerns the position (0: never).
struct GoldenTriggers {
    std::int64_t setupChangedMs = 0;
    std::int64_t countersResetMs = 0;
    std::int64_t fixtureResetMs = 0;
    std::int64_t fixtureChangedMs = 0;
};

// Why a check is due at `nowMs` (No: it is not). Of several triggers after the last check the
// latest is named. everyHours 0: no periodic check.
GoldenDue GoldenDueAt(const GoldenMark& last, const GoldenTriggers& triggers, int everyHours, std::int64_t nowMs);

// The start of the shift `ms` lies in, in the station's local time: 06:00, 14:00 or 22:00 (the
// night shift started the evening before when `ms` is before 06:00), as the records count them.
std::int64_t ShiftStartMs(std::int64_t ms);

// A word for logs and the command line: "never checked", "failed", "shift start", ...
QString GoldenDueName(GoldenDue due);

}  // namespace records
