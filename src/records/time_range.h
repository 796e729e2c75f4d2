#pragma once
// What a date and a time range mean wherever records are counted, listed or exported.
//
// A date is a production day: 06:00 to 05:59 the next morning in the station's local time,
// shifts 06-14, 14-22, 22-06, the night belonging to the day it started. Each record carries
// the production day it ended in (`day`, yyyymmdd, fixed when it was written), so a date selects
// by that column and means the same day in every command and on either database. A bound with
// a time of day is that instant: local time without a zone, else the zone it names. A range is
// [from, to): `from` included, a `to` instant excluded; a `to` date includes that whole day,
// which is the same as `to` at 06:00 the next morning.
#include <QDate>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <limits>
#include <optional>

namespace records {

inline constexpr int kFirstShiftHour = 6;

// yyyymmdd of a date, and back (an invalid date for a number that is none).
int DayNumber(const QDate& date);
QDate DateOfDay(int day);

// The production day (yyyymmdd) and shift (1: 06-14, 2: 14-22, 3: 22-06) of a moment in local
// time; the night shift belongs to the day it started.
struct ShiftDay {
    int day = 0;
    int shift = 0;
};
ShiftDay ShiftDayOf(std::int64_t ms);

// When production day `day` begins: 06:00 local time on that date, in ms since the epoch.
std::int64_t ProductionDayStartMs(int day);

// Records that lie in the production days [fromDay, toDay] (their stored day) and whose end lies
// in [fromMs, toMs). An open end keeps its widest value.
struct TimeRange {
    static constexpr int kFirstDay = 0, kLastDay = 99991231;
    static constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();
    static constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();

    int fromDay = kFirstDay, toDay = kLastDay;
    std::int64_t fromMs = kEarliest, toMs = kLatest;
    // An end is an instant: only the records themselves answer (the per-day tallies cannot).
    bool instants = false;

    // Whole production days, both included.
    static TimeRange Days(int fromDay, int toDay);
    // The instants [fromMs, toMs).
    static TimeRange Between(std::int64_t fromMs, std::int64_t toMs);

    // The same condition in SQL on the records' `day` and `end_ms` (`alias` e.g. "r."), with its
    // four bound values in order.
    static QString Condition(const QString& alias = QString());
    QVariantList Values() const;
};

// One end of a range as the user wrote it: "YYYY-MM-DD" (a production day) or an ISO date and
// time with or without a zone ("2026-03-10T14:00", "2026-03-10T14:00:00.250+01:00", "...Z").
struct Bound {
    bool isDay = false;
    int day = 0;            // yyyymmdd when isDay
    std::int64_t ms = 0;    // the instant otherwise
};
// Nothing, with `why`, for a text that is neither, and for a local time the clocks skip or pass
// twice (a daylight-saving night): such a time needs its offset.
std::optional<Bound> ParseBound(const QString& text, QString* why);

// The range of two optional ends; nothing, with `why`, when `from` is not before `to`.
std::optional<TimeRange> RangeOf(const std::optional<Bound>& from, const std::optional<Bound>& to,
                                 QString* why);

}  // namespace records
