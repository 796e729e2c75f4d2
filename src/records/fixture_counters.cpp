/*
 * Implements the contact counter rules, their display and the false-FAIL indicator.
 * ContactCounters keeps each position's count with the time of its last reset, plus the
 * whole-fixture resets seen here. Add and Merge both lift a position's sinceMs to its fixture's
 * reset before deciding, so a record that ended at or before the latest reset that applies never
 * counts. FalseFailIndicator sorts its own copy of the judged parts by time.
 */
#include "records/fixture_counters.h"

#include <algorithm>

namespace records {

ContactLevel LevelOf(long long contacts, const ContactLimits& limits) {
    // Stop is tested first: with warnAt 45000 and stopAt 50000, 48200 gives Warn and 50000 gives
    // Stop. A zero limit is never reached.
    if (limits.stopAt > 0 && contacts >= limits.stopAt) return ContactLevel::Stop;
    if (limits.warnAt > 0 && contacts >= limits.warnAt) return ContactLevel::Warn;
    return ContactLevel::Normal;
}

QString GroupedNumber(long long n) {
    QString digits = QString::number(n < 0 ? -n : n);
    // Spaces go in from the right every three digits: "1234567" gets one at index 4, then at index
    // 1, giving "1 234 567".
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(' '));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString ContactsText(long long contacts, const ContactLimits& limits) {
    // The stop limit is shown when it is set, otherwise the warning; with neither, only the count
    // is shown.
    const long long limit = limits.stopAt > 0 ? limits.stopAt : limits.warnAt;
    if (limit <= 0) return QStringLiteral("contacts %1").arg(GroupedNumber(contacts));
    return QStringLiteral("contacts %1 / %2").arg(GroupedNumber(contacts), GroupedNumber(limit));
}

bool ContactCounters::Add(const QString& fixture, int col, int row, std::int64_t endMs) {
    if (fixture.isEmpty()) return false;
    // The entry is created even when the cycle does not count.
    Count& c = counts_[{fixture, col, row}];
    auto whole = fixtureResets_.find(fixture);
    if (whole != fixtureResets_.end()) c.sinceMs = std::max(c.sinceMs, whole->second);
    if (endMs <= c.sinceMs) return false;  // ended before the reset: it belongs to the old count
    ++c.contacts;
    return true;
}

void ContactCounters::Reset(const QString& fixture, int col, int row, std::int64_t ms) {
    if (col < 0) {
        fixtureResets_[fixture] = ms;
        for (auto& [key, count] : counts_)
            if (key.fixture == fixture) count = Count{0, ms};
        return;
    }
    counts_[{fixture, col, row}] = Count{0, ms};
}

void ContactCounters::Merge(const std::map<ContactKey, Count>& stored) {
    for (const auto& [key, count] : stored) {
        Count& c = counts_[key];
        auto whole = fixtureResets_.find(key.fixture);
        if (whole != fixtureResets_.end()) c.sinceMs = std::max(c.sinceMs, whole->second);
        // A reset made here since is later than everything the file held: it stands.
        if (c.sinceMs > count.sinceMs) continue;
        // Otherwise the stored count is added and its reset time taken; for example {3, 0} here
        // and {48200, 1000} stored give {48203, 1000}.
        c.contacts += count.contacts;
        c.sinceMs = count.sinceMs;
    }
}

ContactCounters::Count ContactCounters::At(const QString& fixture, int col, int row) const {
    auto it = counts_.find({fixture, col, row});
    return it == counts_.end() ? Count{} : it->second;
}

std::map<ContactKey, FalseFailRow> FalseFailIndicator(std::vector<JudgedPart> parts) {
    // The stable sort keeps equal end times in their input order; the pass pointers below point
    // into this vector, which is not changed afterwards.
    std::stable_sort(parts.begin(), parts.end(), [](const JudgedPart& a, const JudgedPart& b) { return a.endMs < b.endMs; });
    // Per serial, the positions where it passed and the latest such pass.
    std::map<QString, std::vector<const JudgedPart*>> passes;
    for (const JudgedPart& p : parts)
        if (!p.serial.isEmpty() && p.verdict == QLatin1String("PASS")) passes[p.serial].push_back(&p);
    std::map<ContactKey, FalseFailRow> rows;
    for (const JudgedPart& p : parts) {
        if (p.verdict != QLatin1String("FAIL")) continue;
        FalseFailRow& row = rows[{p.fixture, p.col, p.row}];
        if (p.serial.isEmpty()) {
            ++row.failsWithoutSerial;
            continue;
        }
        ++row.fails;
        auto it = passes.find(p.serial);
        if (it == passes.end()) continue;
        const bool elsewhere = std::any_of(it->second.begin(), it->second.end(), [&](const JudgedPart* q) {
            // Only a pass that ended after the FAIL, at another fixture or position, counts; a
            // later pass at the same position does not.
            return q->endMs > p.endMs && (q->col != p.col || q->row != p.row || q->fixture != p.fixture);
        });
        if (elsewhere) ++row.passedElsewhere;
    }
    return rows;
}

}  // namespace records
