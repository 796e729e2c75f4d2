#include "records/time_range.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <QTimeZone>
#include <vector>

namespace records {
namespace {

constexpr std::int64_t kHourMs = 3600LL * 1000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
// A day end also bounds end_ms, loosely, so the queries use the end-time index: a day stored by
// a station in another time zone still lies well inside this margin.
constexpr std::int64_t kZoneMarginMs = 2 * kDayMs;

// The offset from UTC, in seconds, of local time at an instant.
int LocalOffsetAt(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc(); }

// Every instant whose local time reads `wall`: none in the hour the clocks skip, two in the
// hour they pass twice. One transition at most lies within a day of any wall time.
std::vector<std::int64_t> InstantsOfLocal(const QDateTime& wall) {
    const std::int64_t asUtc = QDateTime(wall.date(), wall.time(), QTimeZone::utc()).toMSecsSinceEpoch();
    std::vector<std::int64_t> out;
    for (const int offset : {LocalOffsetAt(asUtc - kDayMs), LocalOffsetAt(asUtc + kDayMs)}) {
        const std::int64_t t = asUtc - std::int64_t(offset) * 1000;
        const QDateTime back = QDateTime::fromMSecsSinceEpoch(t);
        if (back.date() == wall.date() && back.time() == wall.time() &&
            std::find(out.begin(), out.end(), t) == out.end())
            out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

QString OffsetText(int seconds) {
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

int DayNumber(const QDate& date) { return date.year() * 10000 + date.month() * 100 + date.day(); }

QDate DateOfDay(int day) { return QDate(day / 10000, day / 100 % 100, day % 100); }

ShiftDay ShiftDayOf(std::int64_t ms) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    const int hour = local.time().hour();
    QDate date = local.date();
    const int shift = hour >= kFirstShiftHour && hour < 14 ? 1 : hour >= 14 && hour < 22 ? 2 : 3;
    if (hour < kFirstShiftHour) date = date.addDays(-1);
    return {DayNumber(date), shift};
}

std::int64_t ProductionDayStartMs(int day) {
    return QDateTime(DateOfDay(day), QTime(kFirstShiftHour, 0)).toMSecsSinceEpoch();
}

TimeRange TimeRange::Days(int fromDay, int toDay) {
    TimeRange r;
    r.fromDay = fromDay;
    r.toDay = toDay;
    if (fromDay > kFirstDay) r.fromMs = ProductionDayStartMs(fromDay) - kZoneMarginMs;
    if (toDay < kLastDay) r.toMs = ProductionDayStartMs(DayNumber(DateOfDay(toDay).addDays(1))) + kZoneMarginMs;
    return r;
}

TimeRange TimeRange::Between(std::int64_t fromMs, std::int64_t toMs) {
    TimeRange r;
    r.fromMs = fromMs;
    r.toMs = toMs;
    r.instants = true;
    return r;
}

QString TimeRange::Condition(const QString& alias) {
    return QStringLiteral("%1day >= ? AND %1day <= ? AND %1end_ms >= ? AND %1end_ms < ?").arg(alias);
}

QVariantList TimeRange::Values() const { return {fromDay, toDay, qint64(fromMs), qint64(toMs)}; }

std::optional<Bound> ParseBound(const QString& text, QString* why) {
    static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (dateOnly.match(text).hasMatch()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid()) return Bound{true, DayNumber(date), 0};
    }
    QString iso = text;
    if (iso.size() > 10 && iso[10] == QLatin1Char(' ')) iso[10] = QLatin1Char('T');
    // Without a zone it is a local time; read as UTC it gives its date and time of day even
    // where the clocks skip it.
    const QDateTime wall = QDateTime::fromString(iso + QLatin1Char('Z'), Qt::ISODateWithMs);
    const QDateTime zoned = wall.isValid() ? QDateTime() : QDateTime::fromString(iso, Qt::ISODateWithMs);
    if ((!wall.isValid() && !zoned.isValid()) || !iso.contains(QLatin1Char('T'))) {
        *why = QStringLiteral("not a date (YYYY-MM-DD) or ISO date and time (YYYY-MM-DDTHH:MM[:SS][Z|+HH:MM])");
        return std::nullopt;
    }
    if (zoned.isValid()) return Bound{false, 0, zoned.toMSecsSinceEpoch()};
    // A local time: the clocks may skip it or pass it twice.
    const std::vector<std::int64_t> instants = InstantsOfLocal(wall);
    if (instants.empty()) {
        *why = QStringLiteral("no such local time: the clocks skip it (give a time with its offset)");
        return std::nullopt;
    }
    if (instants.size() > 1) {
        *why = QStringLiteral("this local time happens twice: give its offset, %1%2 or %1%3")
                   .arg(wall.toString(QStringLiteral("yyyy-MM-ddTHH:mm")), OffsetText(LocalOffsetAt(instants.front())), OffsetText(LocalOffsetAt(instants.back())));
        return std::nullopt;
    }
    return Bound{false, 0, instants.front()};
}

std::optional<TimeRange> RangeOf(const std::optional<Bound>& from, const std::optional<Bound>& to,
                                 QString* why) {
    TimeRange r;
    if (from) {
        const TimeRange end = from->isDay ? TimeRange::Days(from->day, TimeRange::kLastDay)
                                          : TimeRange::Between(from->ms, TimeRange::kLatest);
        r.fromDay = end.fromDay;
        r.fromMs = end.fromMs;
        r.instants = r.instants || end.instants;
    }
    if (to) {
        const TimeRange end = to->isDay ? TimeRange::Days(TimeRange::kFirstDay, to->day)
                                        : TimeRange::Between(TimeRange::kEarliest, to->ms);
        r.toDay = end.toDay;
        r.toMs = end.toMs;
        r.instants = r.instants || end.instants;
    }
    if (from && to) {
        // Both ends as instants: a day begins at its 06:00 and a `to` day ends at the next one.
        const std::int64_t start = from->isDay ? ProductionDayStartMs(from->day) : from->ms;
        const std::int64_t end =
            to->isDay ? ProductionDayStartMs(DayNumber(DateOfDay(to->day).addDays(1))) : to->ms;
        if (start >= end) {
            *why = QStringLiteral("the range is empty: it must begin before it ends");
            return std::nullopt;
        }
    }
    return r;
}

}  // namespace records
