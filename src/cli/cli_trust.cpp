/*
 * Prints the golden-panel and fixture reports as aligned text tables from an open records
 * database. Each report first reads its data from the records stores, sharing one error string,
 * and fails with kFailed before printing anything if any read fails. It then builds a list of
 * rows, header first, and passes them to Table, which pads each column to its widest cell. Times
 * come from When and positions from Position. Both reports return kNothingFound when there is
 * nothing to show.
 */
#include "cli/cli_trust.h"

#include <QDateTime>
#include <set>

#include "records/fixture_store.h"
#include "records/golden_store.h"
#include "records/trust_settings.h"

namespace cli {
namespace {

constexpr int kOk = 0, kNothingFound = 1, kFailed = 3;

// A zero time means "never" and prints as "-".
QString When(std::int64_t ms) {
    return ms ? QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("-");
}

// The arguments are (col, row) but the text puts the row first, for example Position(3, 2) gives
// "R2C3".
QString Position(int col, int row) { return QStringLiteral("R%1C%2").arg(row).arg(col); }

// Columns padded to their widest cell, two spaces apart.
void Table(QTextStream& out, const QList<QStringList>& rows) {
    // Widths grow column by column, so rows of different lengths work; a cell beyond a row's end
    // simply adds no width.
    QList<int> width;
    for (const QStringList& r : rows)
        for (int i = 0; i < r.size(); ++i) {
            if (width.size() <= i) width << 0;
            width[i] = std::max(width[i], static_cast<int>(r[i].size()));
        }
    for (const QStringList& r : rows) {
        QString line;
        for (int i = 0; i < r.size(); ++i) line += (i ? QStringLiteral("  ") : QString()) + r[i].leftJustified(width[i]);
        // trimmed() removes the padding after the last cell, and also any leading spaces of the
        // first cell.
        out << line.trimmed() << "\n";
    }
}

}  // namespace

// Runs are read only if the panels were read without error. Each of the two sections is printed
// only when it has rows, and a blank line separates them when both appear.
int GoldenReport(QSqlDatabase& db, std::int64_t fromMs, std::int64_t toMs, QTextStream& out, QTextStream& err) {
    QString error;
    const std::vector<records::GoldenPanel> panels = records::GoldenPanels(db, true, &error);
    std::vector<records::GoldenRun> runs;
    if (error.isEmpty()) runs = records::GoldenRunsBetween(db, fromMs, toMs, &error);
    if (!error.isEmpty()) {
        err << "station-records: cannot read the golden panels: " << error << "\n";
        return kFailed;
    }
    if (!panels.empty()) {
        out << "Golden panels\n";
        QList<QStringList> rows{{"serial", "device type", "registered", "station", "cycles", "channels", "state"}};
        for (const records::GoldenPanel& p : panels)
            rows << QStringList{p.serial, p.deviceType, When(p.registeredMs), p.station, QString::number(p.cycles),
                                QString::number(p.reference.size()),
                                p.retiredMs ? QStringLiteral("retired %1").arg(When(p.retiredMs)) : QStringLiteral("in use")};
        Table(out, rows);
    }
    if (!runs.empty()) {
        out << (panels.empty() ? "" : "\n") << "Golden runs\n";
        QList<QStringList> rows{{"time", "station", "position", "fixture", "serial", "cycles", "result"}};
        int failed = 0;
        for (const records::GoldenRun& r : runs) {
            rows << QStringList{When(r.timeMs), r.station, Position(r.col, r.row), r.fixture.isEmpty() ? "-" : r.fixture,
                                r.serial, QString::number(r.cycles), r.result};
            // A run counts as failed when r.ok is false, whatever its result text says.
            failed += r.ok ? 0 : 1;
        }
        Table(out, rows);
        out << runs.size() << " runs, " << failed << " failed\n";
    }
    // Finding panels without runs, or runs without panels, still counts as a result.
    return panels.empty() && runs.empty() ? kNothingFound : kOk;
}

// The rows are every fixture position that has a contact counter or false-FAIL figures. std::set
// removes duplicates and sorts the rows by ContactKey's ordering. The contact limits are loaded
// from the trust settings on each call.
int FixtureReport(QSqlDatabase& db, std::int64_t fromMs, std::int64_t toMs, QTextStream& out, QTextStream& err) {
    QString error;
    const auto counters = records::LoadContactCounters(db, &error);
    std::vector<records::JudgedPart> parts;
    if (error.isEmpty()) parts = records::JudgedParts(db, fromMs, toMs, &error);
    if (!error.isEmpty()) {
        err << "station-records: cannot read the fixture counters: " << error << "\n";
        return kFailed;
    }
    const auto indicator = records::FalseFailIndicator(parts);
    const records::ContactLimits limits = records::LoadTrustSettings().limits;
    std::set<records::ContactKey> keys;
    for (const auto& [key, count] : counters) keys.insert(key);
    for (const auto& [key, row] : indicator)
        if (!key.fixture.isEmpty()) keys.insert(key);
    if (keys.empty()) return kNothingFound;
    QList<QStringList> rows{{"fixture", "position", "contacts", "since reset", "state", "fails", "passed elsewhere",
                             "false-FAIL"}};
    for (const records::ContactKey& key : keys) {
        const auto c = counters.find(key);
        // A position that has only false-FAIL figures shows 0 contacts and "-" for the reset time,
        // and LevelOf then judges it at 0 contacts.
        const long long contacts = c == counters.end() ? 0 : c->second.contacts;
        const auto f = indicator.find(key);
        const records::FalseFailRow ff = f == indicator.end() ? records::FalseFailRow{} : f->second;
        const records::ContactLevel level = records::LevelOf(contacts, limits);
        rows << QStringList{key.fixture, Position(key.col, key.row), records::GroupedNumber(contacts),
                            When(c == counters.end() ? 0 : c->second.sinceMs),
                            level == records::ContactLevel::Stop   ? QStringLiteral("STOP")
                            : level == records::ContactLevel::Warn ? QStringLiteral("WARN")
                                                                   : QStringLiteral("ok"),
                            QString::number(ff.fails), QString::number(ff.passedElsewhere),
                            ff.fails ? QStringLiteral("%1 %").arg(ff.Share(), 0, 'f', 1) : QStringLiteral("-")};
    }
    Table(out, rows);
    out << "false-FAIL: the share of a position's FAILs (with a serial) whose serial passed later at another position\n";
    return kOk;
}

}  // namespace cli
