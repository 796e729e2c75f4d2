/*
 * Decides whether a position needs a golden check, and why, from its last check, the trigger times
 * and the clock. ShiftStartMs supplies the shift trigger, and GoldenDueName gives each reason a
 * word.
 */
#include "records/golden_due.h"

#include <QDateTime>
#include <utility>

namespace records {

GoldenDue GoldenDueAt(const GoldenMark& last, const GoldenTriggers& t, int everyHours, std::int64_t nowMs) {
    // Never and Failed are decided before any trigger is looked at.
    if (last.ms <= 0) return GoldenDue::Never;
    if (!last.ok) return GoldenDue::Failed;
    // A trigger has to be strictly later than the check, so one at the check's own millisecond
    // does not make it due.
    std::pair<std::int64_t, GoldenDue> latest{last.ms, GoldenDue::No};
    // At equal times the later entry of the list wins; a trigger at the check's own moment
    // came before it (the check was made for it).
    for (const auto& [ms, due] : {std::pair{ShiftStartMs(nowMs), GoldenDue::Shift},
                                  std::pair{t.setupChangedMs, GoldenDue::Setup},
                                  std::pair{t.countersResetMs, GoldenDue::Counters},
                                  std::pair{t.fixtureResetMs, GoldenDue::FixtureReset},
                                  std::pair{t.fixtureChangedMs, GoldenDue::FixtureChanged}})
        if (ms > latest.first) latest = {ms, due};
    if (latest.second != GoldenDue::No) return latest.second;
    // Example: everyHours 8 is 28,800,000 ms since the last check.
    if (everyHours > 0 && nowMs - last.ms >= std::int64_t(everyHours) * 3600 * 1000) return GoldenDue::Hours;
    return GoldenDue::No;
}

std::int64_t ShiftStartMs(std::int64_t ms) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    const int hour = at.time().hour();
    QDate day = at.date();
    int start = 22;
    // Example: 03:00 falls in the night shift that started at 22:00 the day before, while 23:30
    // falls in the one that started at 22:00 the same day.
    if (hour >= 6 && hour < 14) start = 6;
    else if (hour >= 14 && hour < 22) start = 14;
    else if (hour < 6) day = day.addDays(-1);
    // The times are read and built in the station's local time.
    return QDateTime(day, QTime(start, 0)).toMSecsSinceEpoch();
}

QString GoldenDueName(GoldenDue due) {
    switch (due) {
        case GoldenDue::No: return QStringLiteral("not due");
        case GoldenDue::Never: return QStringLiteral("never checked");
        case GoldenDue::Failed: return QStringLiteral("last check failed");
        case GoldenDue::Shift: return QStringLiteral("shift start");
        case GoldenDue::Setup: return QStringLiteral("set-up changed");
        case GoldenDue::Counters: return QStringLiteral("counters reset");
        case GoldenDue::FixtureReset: return QStringLiteral("fixture counter reset");
        case GoldenDue::FixtureChanged: return QStringLiteral("fixture changed");
        case GoldenDue::Hours: return QStringLiteral("hours passed");
    }
    // Reached only for a value outside the enum.
    return QString();
}

}  // namespace records
