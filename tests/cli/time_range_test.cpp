// What a date and a time range select, in every command that takes one: records written at chosen
// local times around each edge of a production day (shift edges, midnight, both daylight-saving
// nights of 2026) in a zone with daylight saving and in one without, then every bound form
// (date, local date and time, with an offset, in UTC) against yield, yield --fpy, pareto and
// export, on the local file and on the line database. The expected counts follow the README's
// rules, and the rows that prove a README statement name it: it must stand in the README as
// written.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>

#include "cli/cli.h"
#include "pg_server.h"
#include "prefs/station_settings.h"
#include "records/record_writer.h"
#include "records_fixture.h"
#include "cli_invoke.h"

namespace {

using namespace std::chrono_literals;
using Labels = std::set<QString>;

// The process's local time zone for a while (the station's and the command's).
class LocalZone {
public:
    explicit LocalZone(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone() {
        if (had_) qputenv("TZ", old_);
        else qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

// One record of the fixture: the first instant its zone reads `wall`, plus `laterMs` of elapsed
// time (so "one hour after the first 02:30" is the second 02:30 where the clocks go back).
struct Placed {
    const char* label;
    const char* wall;
    std::int64_t laterMs = 0;
    const char* verdict = "FAIL";
    bool confirmed = true;
};

const Placed kRecords[] = {
    // Production day 2026-03-10 and its edges.
    {"n9-end", "2026-03-10T05:59:59.999"},
    {"d10-start", "2026-03-10T06:00:00.000"},
    {"s1-end", "2026-03-10T13:59:59.999"},
    {"s2-start", "2026-03-10T14:00:00.000"},
    {"s2-end", "2026-03-10T21:59:59.999"},
    {"s3-start", "2026-03-10T22:00:00.000"},
    {"before-midnight", "2026-03-10T23:59:59.999"},
    {"midnight", "2026-03-11T00:00:00.000"},
    {"d10-end", "2026-03-11T05:59:59.999"},
    {"d11-start", "2026-03-11T06:00:00.000"},
    // How the counts take LOAD and records not confirmed.
    {"pass-1", "2026-03-12T10:00:00.000", 0, "PASS"},
    {"pass-2", "2026-03-12T10:01:00.000", 0, "PASS"},
    {"load", "2026-03-12T10:02:00.000", 0, "LOAD"},
    {"kept", "2026-03-12T10:03:00.000", 0, "FAIL", false},
    // Spring: in Berlin the clocks go from 02:00 to 03:00, so 1 ms after 01:59:59.999 is 03:00.
    {"spring-start", "2026-03-28T06:00:00.000"},
    {"spring-before", "2026-03-29T01:59:59.999"},
    {"spring-after", "2026-03-29T01:59:59.999", 1},
    {"spring-end", "2026-03-29T05:59:59.999"},
    {"spring-next", "2026-03-29T06:00:00.000"},
    // Autumn: in Berlin 02:00 to 03:00 comes twice; the second 02:30 is an hour after the first.
    {"autumn-start", "2026-10-24T06:00:00.000"},
    {"autumn-first", "2026-10-25T02:30:00.000"},
    {"autumn-second", "2026-10-25T02:30:00.000", 3600 * 1000},
    {"autumn-end", "2026-10-25T05:59:59.999"},
    {"autumn-next", "2026-10-25T06:00:00.000"},
};

std::int64_t InstantOf(const Placed& p, const QTimeZone& zone) {
    const QDateTime wall = QDateTime::fromString(QString::fromLatin1(p.wall), Qt::ISODateWithMs);
    // The earlier of the instants the zone reads as this wall time.
    const std::int64_t asUtc = QDateTime(wall.date(), wall.time(), QTimeZone::utc()).toMSecsSinceEpoch();
    std::int64_t best = INT64_MAX;
    for (std::int64_t probe : {asUtc - 86400000, asUtc + 86400000}) {
        const std::int64_t t = asUtc - std::int64_t(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(probe))) * 1000;
        const QDateTime back = QDateTime::fromMSecsSinceEpoch(t, zone);
        if (back.date() == wall.date() && back.time() == wall.time()) best = std::min(best, t);
    }
    EXPECT_NE(best, INT64_MAX) << p.label << " does not exist in " << zone.id().toStdString();
    return best + p.laterMs;
}

// How one end is written. Offset and Utc take the text as a wall time of the zone under test and
// write that instant with the zone's offset or in UTC; Text is given as it stands.
enum Form { Text, Offset, Utc };
struct End {
    const char* text = nullptr;
    Form form = Text;
};
QString Written(const End& e, const QTimeZone& zone) {
    if (e.form == Text) return QString::fromLatin1(e.text);
    const QDateTime wall = QDateTime::fromString(QString::fromLatin1(e.text), Qt::ISODateWithMs);
    const QDateTime at(wall.date(), wall.time(), zone);
    return (e.form == Utc ? at.toUTC() : at.toOffsetFromUtc(at.offsetFromUtc())).toString(Qt::ISODateWithMs);
}

struct Flags {
    bool all = false, excludeLoad = false;
};

struct Case {
    End from{}, to{};
    Labels labels{};         // the records the range holds
    Flags flags{};
    bool berlinOnly = false;  // the row needs the daylight-saving nights
    const char* readme = nullptr;  // the README statement the row proves, word for word
    bool usage = false;      // the bounds are refused (exit 2) with this in the message
    const char* refusal = nullptr;
};

const Labels kDay10{"d10-start", "s1-end", "s2-start", "s2-end", "s3-start", "before-midnight", "midnight", "d10-end"};
const Labels kDay12{"pass-1", "pass-2", "load", "kept"};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // A date is the production day, in every command.
        {{"2026-03-10"}, {"2026-03-10"}, kDay10, {}, false,
         "a production day, 06:00 to 05:59 the next morning"},
        {{"2026-03-11"}, {"2026-03-11"}, {"d11-start"}},
        {{}, {"2026-03-09"}, {"n9-end"}, {}, false, "the night belongs to the day it began"},
        // A bound with a time of day is that instant, however its zone is written; --to excluded.
        {{"2026-03-10T14:00"}, {"2026-03-10T22:00"}, {"s2-start", "s2-end"}, {}, false,
         "A date and time is that instant"},
        {{"2026-03-10T14:00", Offset}, {"2026-03-10T22:00", Offset}, {"s2-start", "s2-end"}},
        {{"2026-03-10T14:00", Utc}, {"2026-03-10T22:00", Utc}, {"s2-start", "s2-end"}},
        {{"2026-03-10T14:00:00.000"}, {"2026-03-10T21:59:59.999"}, {"s2-start"}, {}, false,
         "`--to TIME` is excluded"},
        {{"2026-03-10T00:00"}, {"2026-03-11T00:00"},
         {"n9-end", "d10-start", "s1-end", "s2-start", "s2-end", "s3-start", "before-midnight"}},
        // Mixed ends, and a --to date equal to 06:00 the next morning.
        {{"2026-03-10"}, {"2026-03-10T16:00"}, {"d10-start", "s1-end", "s2-start"}},
        {{"2026-03-10T22:00", Utc}, {"2026-03-11"}, {"s3-start", "before-midnight", "midnight", "d10-end", "d11-start"}},
        {{"2026-03-10T06:00"}, {"2026-03-10"}, kDay10, {}, false,
         "`--to 2026-03-10` is `--to 2026-03-11T06:00`"},
        {{"2026-03-10"}, {"2026-03-11T06:00"}, kDay10},
        // What the counts take in.
        {{"2026-03-12"}, {"2026-03-12"}, kDay12, {}, false,
         "A LOAD record (no judged channel) counts as tested, neither passed nor failed"},
        {{"2026-03-12"}, {"2026-03-12"}, kDay12, {false, true}, false, "`--exclude-load` leaves LOAD records out"},
        {{"2026-03-12"}, {"2026-03-12"}, kDay12, {true, false}, false,
         "count in `yield` and `pareto` only with `--all`"},
        {{"2026-03-12T10:00"}, {"2026-03-12T10:03"}, {"pass-1", "pass-2", "load"}, {true, true}},
        // Daylight-saving nights: the production day has 23 or 25 hours, and counts them all.
        {{"2026-03-28"}, {"2026-03-28"}, {"spring-start", "spring-before", "spring-after", "spring-end"}},
        {{"2026-03-29T00:00"}, {"2026-03-29T06:00"}, {"spring-before", "spring-after", "spring-end"}},
        {{"2026-10-24"}, {"2026-10-24"}, {"autumn-start", "autumn-first", "autumn-second", "autumn-end"}},
        {{"2026-10-25"}, {"2026-10-25"}, {"autumn-next"}},
        {{"2026-10-25T06:00", Utc}, {"2026-10-25T06:00:00.001", Offset}, {"autumn-next"}},
        // Only where the clocks change: a local time that does not exist, or happens twice.
        {{"2026-03-29T01:59:59.999"}, {"2026-03-29T03:00"}, {"spring-before"}, {}, true},
        {{"2026-10-25T02:30+02:00"}, {"2026-10-25T02:30+01:00"}, {"autumn-first"}, {}, true},
        {{"2026-10-25T02:30:00+01:00"}, {"2026-10-25T06:00"}, {"autumn-second", "autumn-end"}, {}, true},
        {{"2026-03-29T02:30"}, {}, {}, {}, true, "A local time that a daylight-saving night skips or repeats is refused",
         true, "no such local time"},
        {{"2026-10-25T02:30"}, {}, {}, {}, true, nullptr, true, "2026-10-25T02:30+02:00 or 2026-10-25T02:30+01:00"},
        // Ranges that hold nothing, and text that is no time.
        {{"2026-03-11"}, {"2026-03-10"}, {}, {}, false, nullptr, true, "is not before --to"},
        {{"2026-03-11T06:00"}, {"2026-03-10"}, {}, {}, false, nullptr, true, "is not before --to"},
        {{"2026-02-30"}, {}, {}, {}, false, nullptr, true, "not a date"},
    };
    return cases;
}

const Placed& Record(const QString& label) {
    for (const Placed& p : kRecords)
        if (label == QLatin1String(p.label)) return p;
    ADD_FAILURE() << "no record " << label.toStdString();
    return kRecords[0];
}

// What each command should report for a set of records, by the README's rules.
struct Expected {
    long long tested = 0, passed = 0, failed = 0;  // yield
    long long parts = 0;                           // yield --fpy: every record has its own serial
    long long reasons = 0, failedParts = 0;        // pareto: one reason per failed record
    long long exported = 0;
};
Expected ExpectedOf(const Labels& labels, Flags flags) {
    Expected e;
    for (const QString& label : labels) {
        const Placed& p = Record(label);
        const QString verdict = QString::fromLatin1(p.verdict);
        ++e.exported;  // export writes every record
        if (!p.confirmed && !flags.all) continue;
        ++e.parts;
        if (verdict == "FAIL") ++e.reasons, ++e.failedParts;
        if (verdict == "LOAD" && flags.excludeLoad) continue;
        ++e.tested;
        e.passed += verdict == "PASS";
        e.failed += verdict == "FAIL";
    }
    return e;
}

using clitest::Invoke;
using clitest::Result;

// The last n cells of a table's only data row (none without exactly one).
QStringList LastColumns(const QString& table, int n) {
    const QStringList lines = table.split('\n', Qt::SkipEmptyParts);
    if (lines.size() != 2) return {};
    return lines[1].split(' ', Qt::SkipEmptyParts).mid(lines[1].split(' ', Qt::SkipEmptyParts).size() - n);
}

long long NumberAfter(const QString& text, const QString& label) {
    const int at = text.indexOf(label);
    if (at < 0) return -1;
    return text.mid(at + label.size()).section(' ', 0, 0).trimmed().toLongLong();
}

class TimeRanges : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new recordstest::PgServer;
        QString why;
        started_ = server_->Start(&why);
        why_ = why.toStdString();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // Writes the fixture in `zone` to a file and to a line database of its own, and checks every
    // case against both.
    void CheckZone(const char* zone, bool daylightSaving) {
        SCOPED_TRACE(zone);
        LocalZone local(zone);
        const QTimeZone tz(zone);
        ASSERT_TRUE(tz.isValid()) << zone;
        QTemporaryDir dir;
        qputenv(prefs::kSettingsFileVariable, dir.filePath("station.conf").toUtf8());
        const QString db = dir.filePath("records.sqlite");
        {
            records::RecordWriter w(recordstest::WriterOptions(db));
            w.Start();
            std::uint64_t last = 0;
            for (const Placed& p : kRecords) {
                records::TestRecord r = recordstest::MakeRecord(0, 0, p.verdict, InstantOf(p, tz));
                r.serial = QString::fromLatin1(p.label);
                r.confirmed = p.confirmed;
                last = w.Submit(r);
            }
            ASSERT_TRUE(w.WaitDurable(last, 10s));
        }
        std::vector<std::pair<const char*, QStringList>> sources{{"local file", {"--database", db}}};
        ASSERT_TRUE(started_) << why_;
        const QString name = QStringLiteral("line_%1").arg(QString::fromLatin1(zone).replace('/', '_').toLower());
        QString why;
        ASSERT_TRUE(server_->CreateDatabase(name, &why)) << why.toStdString();
        const records::LineConfig line = server_->Line(name);
        const QStringList where{"--host", line.host, "--port", QString::number(line.port), "--dbname", name,
                                "--user", line.user};
        const Result sent = Invoke(QStringList{"sync", "--database", db} + where);
        ASSERT_EQ(sent.code, cli::kOk) << sent.err.toStdString();
        sources.push_back({"line database", QStringList{"--line"} + where});

        for (const Case& c : Cases()) {
            if (c.berlinOnly && !daylightSaving) continue;
            QStringList range;
            if (c.from.text) range << "--from" << Written(c.from, tz);
            if (c.to.text) range << "--to" << Written(c.to, tz);
            for (const auto& [what, source] : sources)
                CheckCase(c, range, source, QStringLiteral("%1 %2").arg(what, range.join(' ')), dir);
        }
    }

    void CheckCase(const Case& c, const QStringList& range, const QStringList& source, const QString& trace,
                   QTemporaryDir& dir) {
        SCOPED_TRACE(trace.toStdString());
        const Expected e = ExpectedOf(c.labels, c.flags);
        QStringList yieldFlags, paretoFlags;
        if (c.flags.all) yieldFlags << "--all", paretoFlags << "--all";
        QStringList plainFlags = yieldFlags;
        if (c.flags.excludeLoad) plainFlags << "--exclude-load";
        const QString file = dir.filePath("out.jsonl");
        QFile::remove(file);
        const Result yield = Invoke(QStringList{"yield"} + range + plainFlags + source);
        const Result fpy = Invoke(QStringList{"yield", "--fpy"} + range + yieldFlags + source);
        const Result pareto = Invoke(QStringList{"pareto"} + range + paretoFlags + source);
        const Result exported = Invoke(QStringList{"export", "--output", file} + range + source);
        if (c.usage) {
            for (const Result* r : {&yield, &fpy, &pareto, &exported}) {
                EXPECT_EQ(r->code, cli::kUsage) << r->err.toStdString();
                EXPECT_TRUE(r->err.contains(QString::fromLatin1(c.refusal))) << r->err.toStdString();
            }
            return;
        }
        // yield: tested, passed, failed (and the yield after them).
        EXPECT_EQ(yield.code, e.tested ? cli::kOk : cli::kNothingFound) << yield.err.toStdString();
        const QStringList want = e.tested ? QStringList{QString::number(e.tested), QString::number(e.passed),
                                                        QString::number(e.failed),
                                                        QString::number(100.0 * e.passed / e.tested, 'f', 2) + "%"}
                                          : QStringList{};
        EXPECT_EQ(LastColumns(yield.out, 4), want) << yield.out.toStdString();
        // yield --fpy: one part per record (each has its own serial).
        const QStringList parts = LastColumns(fpy.out, 7);
        EXPECT_EQ(parts.isEmpty() ? 0 : parts[0].toLongLong(), e.parts) << fpy.out.toStdString();
        // pareto: the reasons and, beside them, the failed parts.
        EXPECT_EQ(pareto.code, e.reasons + e.failedParts ? cli::kOk : cli::kNothingFound) << pareto.err.toStdString();
        if (e.reasons + e.failedParts) {
            EXPECT_EQ(NumberAfter(pareto.out, "Failure reasons: "), e.reasons) << pareto.out.toStdString();
            EXPECT_EQ(NumberAfter(pareto.out, "Failed parts: "), e.failedParts) << pareto.out.toStdString();
        }
        // export: exactly these records.
        EXPECT_EQ(exported.code, e.exported ? cli::kOk : cli::kNothingFound) << exported.err.toStdString();
        Labels written;
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty()) written.insert(QJsonDocument::fromJson(line).object()["serial"].toString());
        }
        EXPECT_EQ(written, c.labels);
    }

    static recordstest::PgServer* server_;
    static bool started_;
    static std::string why_;
};
recordstest::PgServer* TimeRanges::server_ = nullptr;
bool TimeRanges::started_ = false;
std::string TimeRanges::why_;

TEST_F(TimeRanges, EveryCommandTakesTheSameRecordsForEveryBoundForm) {
    CheckZone("Europe/Berlin", true);
    CheckZone("Asia/Shanghai", false);
}

// The README says what the table proves, in these words; --help says what a date and a time are.
TEST_F(TimeRanges, TheReadmeSaysWhatTheTableProves) {
    QFile readme(QStringLiteral(STATION_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll()).simplified();
    for (const Case& c : Cases()) {
        if (c.readme) {
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.readme))) << c.readme;
        }
    }
    const QString help = Invoke({"--help"}).out.simplified();
    for (const char* said : {"a production day, 06:00 to 05:59 the next morning", "the night belongs to the day it began",
                             "--to DATE includes that day, --to TIME is excluded", "--exclude-load leaves it out",
                             "count in yield and pareto only with --all"})
        EXPECT_TRUE(help.contains(QString::fromLatin1(said))) << said;
}

}  // namespace
