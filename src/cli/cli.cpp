/*
 * Implements the station-records command line: Run matches the first argument against a table of
 * subcommands, checks the remaining options against that command's allowed values and flags, and
 * calls its handler, which returns one of kOk, kNothingFound, kUsage or kFailed. Most handlers
 * parse the --from/--to range first and then open a Source. The Source is either the local records
 * file, into which spooled records are imported first, or the line PostgreSQL database with
 * --line. The result of a records query is then printed as a padded table or text. check opens the
 * local file read-only on a connection of its own, and sync works through LineSync rather than a
 * Source.
 */
#include "cli/cli.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <functional>
#include <vector>

#include "cli/cli_cfx.h"
#include "cli/cli_mes.h"
#include "cli/cli_options.h"
#include "cli/cli_trust.h"
#include "records/export_file.h"
#include "records/first_pass.h"
#include "records/line_sync.h"
#include "records/local_database.h"
#include "records/record_export.h"
#include "records/record_queries.h"
#include "records/record_sql.h"
#include "records/schema.h"
#include "records/spool.h"
#include "station_version.h"
#include "stats/failure_pareto.h"

namespace cli {
namespace {

// Records the station kept in a spool file when it closed without storing them go into the
// database first, with a line on stderr.
void ImportKept(QSqlDatabase& db, const QString& path, QTextStream& err) {
    // An import error leaves the spool files in place and is only reported; callers go on with the
    // database either way.
    const records::SpoolImport imported = records::ImportSpools(db, path);
    if (!imported.error.isEmpty())
        err << "station-records: the records kept when the station closed stay where they are: "
            << imported.error << "\n";
    else if (imported.items)
        err << "station-records: " << imported.items << " kept records imported from "
            << imported.files.join(", ") << "\n";
}

// A connection to the records: the local file, or the line database with --line.
class Source {
public:
    // The QSqlDatabase handle is released before removeDatabase, since Qt expects no copy of a
    // connection to remain when it is removed.
    ~Source() {
        local_.Close();
        if (line_.isValid()) {
            line_.close();
            line_ = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
        }
    }
    bool Open(const Options& o, QString* error, QTextStream& err) {
        // With --line, an unconfigured line is a usage error, while a connection that fails is an
        // ordinary failure.
        if (o.flags.contains(QStringLiteral("line"))) {
            const records::LineConfig line = LineFrom(o);
            if (!line.Configured()) {
                *error = QStringLiteral("no line database: give --host and --dbname or set them in the station's settings");
                usage_ = true;
                return false;
            }
            // Every Source gets its own Qt connection name, so two open at once do not share or
            // replace a connection.
            static std::atomic<int> next{0};
            name_ = QStringLiteral("cli-line-%1").arg(next.fetch_add(1));
            line_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
            line_.setHostName(line.host);
            line_.setPort(line.port);
            line_.setDatabaseName(line.database);
            line_.setUserName(line.user);
            // A libpq option, in seconds, so an unreachable server fails instead of hanging.
            line_.setConnectOptions(QStringLiteral("connect_timeout=10"));
            if (!line_.open()) {
                *error = QStringLiteral("%1: %2").arg(line.Describe(), line_.lastError().text().trimmed());
                return false;
            }
            db_ = &line_;
            return true;
        }
        const QString path = LocalPath(o);
        // The local file must already exist; Open is never the one to create it.
        if (!QFileInfo::exists(path)) {
            *error = QStringLiteral("no records database at %1").arg(path);
            return false;
        }
        const auto opened = local_.Open(path, false);
        if (!opened.ok) {
            *error = opened.error;
            return false;
        }
        ImportKept(local_.Db(), path, err);
        db_ = &local_.Db();
        return true;
    }
    // Valid only after Open returned true.
    QSqlDatabase& Db() { return *db_; }
    // The exit status of a failed Open: what was asked cannot be (no line database) or failed.
    int Failure() const { return usage_ ? kUsage : kFailed; }

private:
    bool usage_ = false;
    records::LocalDatabase local_;
    QString name_;
    QSqlDatabase line_;
    QSqlDatabase* db_ = nullptr;
};

// The value options of every command that reads through a Source.
const QStringList kSourceValues{"database", "host", "port", "dbname", "user"};

// --from and --to (see records/time_range.h): a date is a production day, a time that instant;
// an end not given leaves the range open on that side.
std::optional<records::TimeRange> RangeOf(const Options& o, QTextStream& err) {
    // ends[0] is --from and ends[1] is --to; a side not given stays nullopt, which leaves the
    // range open there.
    std::optional<records::Bound> ends[2];
    const char* names[2] = {"from", "to"};
    for (int i = 0; i < 2; ++i) {
        if (!o.values.contains(names[i])) continue;
        QString why;
        ends[i] = records::ParseBound(o.Value(names[i]), &why);
        if (!ends[i]) {
            err << "station-records: --" << names[i] << " " << o.Value(names[i]) << ": " << why << "\n";
            return std::nullopt;
        }
    }
    QString why;
    // records::RangeOf refuses a --from not before --to. nullopt from this function always means a
    // usage error, with the message already written.
    const auto range = records::RangeOf(ends[0], ends[1], &why);
    if (!range)
        err << "station-records: --from " << o.Value("from") << " is not before --to " << o.Value("to") << ": " << why
            << "\n";
    return range;
}

int Export(const Options& o, QTextStream& out, QTextStream& err) {
    const auto range = RangeOf(o, err);
    if (!range) return kUsage;
    // "-" means standard output.
    const QString output = o.Value("output", "-");
    QString format = o.Value("format");
    // The format follows the file extension when not given: "day.JSONL" gives jsonl, anything else
    // csv.
    if (format.isEmpty()) format = output.endsWith(".jsonl", Qt::CaseInsensitive) ? "jsonl" : "csv";
    if (format != "csv" && format != "jsonl") {
        err << "station-records: --format must be csv or jsonl, not " << format << "\n";
        return kUsage;
    }
    Source source;
    QString error;
    if (!source.Open(o, &error, err)) {
        err << "station-records: " << error << "\n";
        return source.Failure();
    }
    const auto exportFormat = format == "csv" ? records::ExportFormat::Csv : records::ExportFormat::JsonLines;
    const bool toStdout = output == "-";
    records::ExportResult r;
    if (toStdout) {
        QFile file;
        if (!file.open(stdout, QIODevice::WriteOnly)) {
            err << "station-records: cannot write to the standard output: " << file.errorString() << "\n";
            return kFailed;
        }
        // Whatever out has buffered is written before the records that go straight to the standard
        // output.
        out.flush();
        r = records::ExportRecords(source.Db(), *range, exportFormat, file);
    } else {
        const records::FileExportResult written =
            records::ExportToFile(source.Db(), LocalPath(o), *range, exportFormat, output);
        // A refused target is a usage error rather than a failed write.
        if (written.refused) {
            err << "station-records: " << written.export_.error << "\n";
            return kUsage;
        }
        r = written.export_;
    }
    if (!r.error.isEmpty()) {
        err << "station-records: " << r.error << " (" << output << ")\n";
        return kFailed;
    }
    // The summary goes out only for a file, so an export to the standard output carries nothing
    // but the records.
    if (!toStdout) out << r.count << " records exported to " << output << "\n";
    // An empty range exits 1, nothing found.
    return r.count ? kOk : kNothingFound;
}

int Sync(const Options& o, QTextStream& out, QTextStream& err) {
    records::LineSync::Options s;
    s.localPath = LocalPath(o);
    s.line = LineFrom(o);
    // A missing line configuration is checked before the local file, so it is always reported as a
    // usage error.
    if (!s.line.Configured()) {
        err << "station-records: no line database: give --host and --dbname or set them in the station's settings\n";
        return kUsage;
    }
    if (!QFileInfo::exists(s.localPath)) {
        err << "station-records: no records database at " << s.localPath << "\n";
        return kFailed;
    }
    s.retryRefused = o.flags.contains(QStringLiteral("retry-refused"));
    s.station = records::LoadRecordSettings().station;
    {
        records::LocalDatabase local;
        if (local.Open(s.localPath, false).ok) ImportKept(local.Db(), s.localPath, err);
    }
    const records::LineSync::Status status = records::LineSync::SyncNow(s);
    out << "sent " << status.sent << " records and changes; " << status.waiting << " waiting";
    if (status.refused) out << "; " << status.refused << " refused (sync --retry-refused sends them again)";
    out << "\n";
    for (const QString& reason : status.refusedReasons) err << "station-records: refused " << reason << "\n";
    if (!status.reason.isEmpty()) {
        err << "station-records: " << status.reason << "\n";
        return kFailed;
    }
    // Refused records fail the exit status even though everything else was sent.
    return status.refused ? kFailed : kOk;
}

// day is an integer YYYYMMDD: 20260310 gives "2026-03-10", with month and day padded to two
// digits.
QString DayText(int day) {
    return QStringLiteral("%1-%2-%3").arg(day / 10000).arg(day / 100 % 100, 2, 10, QChar('0')).arg(day % 100, 2, 10, QChar('0'));
}

// Two decimals: 45 of 60 gives "75.00%".
QString Percent(long long part, long long whole) { return QString::number(100.0 * part / whole, 'f', 2) + "%"; }

void PrintTable(const std::vector<QStringList>& table, QTextStream& out) {
    // Column widths come from every row including the header (front), which every caller puts
    // first.
    std::vector<int> widths(table.front().size(), 0);
    for (const QStringList& row : table)
        for (int i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], int(row[i].size()));
    for (const QStringList& row : table) {
        QStringList padded;
        // The first column is left-justified and the rest are right-justified, with two spaces
        // between columns.
        for (int i = 0; i < row.size(); ++i) padded << (i == 0 ? row[i].leftJustified(widths[i]) : row[i].rightJustified(widths[i]));
        out << padded.join("  ") << "\n";
    }
}

// The grouping columns of a yield table, and a row's cells in them (yield and first-pass rows).
QStringList GroupHeader(unsigned groups) {
    // The columns always come in this order, whatever the order of --by, and GroupCells fills them
    // in the same order so cells line up with the header.
    QStringList header;
    if (groups & records::ByStation) header << "station";
    if (groups & records::ByPosition) header << "row" << "col";
    if (groups & records::ByDay) header << "day";
    if (groups & records::ByShift) header << "shift";
    return header;
}
template <typename Row>
QStringList GroupCells(unsigned groups, const Row& r) {
    QStringList cells;
    if (groups & records::ByStation) cells << r.station;
    if (groups & records::ByPosition) cells << QString::number(r.row) << QString::number(r.col);
    if (groups & records::ByDay) cells << DayText(r.day);
    if (groups & records::ByShift) cells << QString::number(r.shift);
    return cells;
}

// yield --fpy: first-pass, second-pass and final yield by serial; records without a serial
// in rows of their own, counted by record.
int FirstPassTable(const Options& o, Source& source, const records::TimeRange& range, unsigned groups,
                   QTextStream& out, QTextStream& err) {
    QString error;
    // --all is passed through, so unconfirmed records count only when asked for.
    const auto rows = records::QueryFirstPass(source.Db(), range, groups, &error, o.flags.contains(QStringLiteral("all")));
    if (!error.isEmpty()) {
        err << "station-records: cannot read the first-pass yield: " << error << "\n";
        return kFailed;
    }
    // The three yields are shares of parts: firstPass, secondPass and finalPass each over r.parts.
    std::vector<QStringList> table{GroupHeader(groups) << "counted" << "parts" << "first_pass" << "second_pass"
                                                       << "final" << "fpy" << "second_yield" << "final_yield"};
    for (const records::FirstPassRow& r : rows)
        table.push_back(GroupCells(groups, r)
                        << (r.bySerial ? "by serial" : "no serial, by record") << QString::number(r.parts)
                        << QString::number(r.firstPass) << QString::number(r.secondPass)
                        << QString::number(r.finalPass) << Percent(r.firstPass, r.parts)
                        << Percent(r.secondPass, r.parts) << Percent(r.finalPass, r.parts));
    PrintTable(table, out);
    return rows.empty() ? kNothingFound : kOk;
}

int Yield(const Options& o, QTextStream& out, QTextStream& err) {
    const auto range = RangeOf(o, err);
    if (!range) return kUsage;
    unsigned groups = 0;
    // --by defaults to station. Each name sets a bit, so "day,station" and "station,day" give the
    // same table and a repeated name changes nothing.
    for (const QString& by : o.Value("by", "station").split(',', Qt::SkipEmptyParts)) {
        if (by == "station") groups |= records::ByStation;
        else if (by == "position") groups |= records::ByPosition;
        else if (by == "day") groups |= records::ByDay;
        else if (by == "shift") groups |= records::ByShift;
        else {
            err << "station-records: --by takes station, position, day and shift, not " << by << "\n";
            return kUsage;
        }
    }
    const bool fpy = o.flags.contains(QStringLiteral("fpy"));
    // The two flags are refused together before any database is opened.
    if (fpy && o.flags.contains(QStringLiteral("exclude-load"))) {
        err << "station-records: --exclude-load is for the plain yield; --fpy counts parts by their verdicts\n";
        return kUsage;
    }
    Source source;
    QString error;
    if (!source.Open(o, &error, err)) {
        err << "station-records: " << error << "\n";
        return source.Failure();
    }
    // --fpy replaces the plain yield table entirely.
    if (fpy) return FirstPassTable(o, source, *range, groups, out, err);
    // Records that closing kept without an act saying they were tested count only when asked;
    // LOAD records (never judged) are tested unless left out.
    const records::CountRules rules{o.flags.contains(QStringLiteral("all")),
                                    o.flags.contains(QStringLiteral("exclude-load"))};
    const auto rows = records::QueryYield(source.Db(), *range, groups, &error, rules);
    if (!error.isEmpty()) {
        err << "station-records: cannot read the yield: " << error << "\n";
        return kFailed;
    }
    std::vector<QStringList> table{GroupHeader(groups) << "tested" << "passed" << "failed" << "yield"};
    for (const records::YieldRow& r : rows)
        table.push_back(GroupCells(groups, r) << QString::number(r.tested) << QString::number(r.passed)
                                              << QString::number(r.failed) << Percent(r.passed, r.tested));
    PrintTable(table, out);
    return rows.empty() ? kNothingFound : kOk;
}

int Pareto(const Options& o, QTextStream& out, QTextStream& err) {
    const auto range = RangeOf(o, err);
    if (!range) return kUsage;
    Source source;
    QString error;
    if (!source.Open(o, &error, err)) {
        err << "station-records: " << error << "\n";
        return source.Failure();
    }
    const bool all = o.flags.contains(QStringLiteral("all"));
    // The reasons query takes no station; --station reaches only the part count and BuildPareto.
    const auto reasons = records::FailureReasonsIn(source.Db(), *range, &error, all);
    const long long failedParts =
        error.isEmpty() ? records::CountFailedParts(source.Db(), *range, o.Value("station"), &error, all) : 0;
    if (!error.isEmpty()) {
        err << "station-records: cannot read the failures: " << error << "\n";
        return kFailed;
    }
    stats::ParetoResult result = stats::BuildPareto(
        stats::FailureRowsFrom(reasons), {range->fromMs, range->toMs, o.Value("station").toStdString()});
    result.failedParts = int(failedParts);
    out << QString::fromStdString(stats::FormatPareto(result));
    // Nothing found only when there are neither reasons nor failed parts.
    return result.total == 0 && result.failedParts == 0 ? kNothingFound : kOk;
}

int Check(const Options& o, QTextStream& out, QTextStream& err) {
    const QString path = LocalPath(o);
    if (!QFileInfo::exists(path)) {
        err << "station-records: no records database at " << path << "\n";
        return kFailed;
    }
    // Read-only: a check never changes the file it looks at.
    static std::atomic<int> next{0};
    // A connection name of its own per call, removed at the end.
    const QString name = QStringLiteral("cli-check-%1").arg(next.fetch_add(1));
    int code = kOk;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        // Read-only, and waits up to 5 s for a lock held by a running station instead of failing
        // at once.
        db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000");
        QSqlQuery q(db);
        QStringList problems;
        if (!db.open() || !q.exec("PRAGMA integrity_check")) {
            err << "station-records: " << path << " cannot be read: " << (db.isOpen() ? q.lastError().text() : db.lastError().text()) << "\n";
            code = kFailed;
        } else {
            while (q.next()) problems << q.value(0).toString();
            // SQLite's integrity check answers with the single row "ok" when it finds nothing
            // wrong.
            if (problems != QStringList{"ok"}) {
                err << "station-records: " << path << " is damaged:\n  " << problems.join("\n  ") << "\n";
                code = kFailed;
            } else {
                const int version = records::SchemaVersionOf(db, records::Engine::Local);
                auto count = [&](const char* sql) {
                    QSqlQuery c(db);
                    // A failed count prints as -1 rather than stopping the check.
                    return c.exec(sql) && c.next() ? c.value(0).toLongLong() : -1;
                };
                // A file from another schema version fails even though it is intact.
                if (version != records::kSchemaVersion) {
                    err << "station-records: " << path << " has schema version " << version << ", this program knows "
                        << records::kSchemaVersion << "\n";
                    code = kFailed;
                } else {
                    out << "ok: " << path << "\n"
                        << "schema version " << version << "; " << count("SELECT COUNT(*) FROM records") << " records ("
                        << count("SELECT COUNT(*) FROM records WHERE synced = 0") << " not in the line database); "
                        << count("SELECT COUNT(*) FROM change_log") << " change-log entries\n";
                }
            }
        }
        // The query and database objects end with this block, before removeDatabase runs.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return code;
}

// What --from and --to mean, the same in every command (records/time_range.h).
const char* const kRangeHelp =
    "WHEN is a date, YYYY-MM-DD: a production day, 06:00 to 05:59 the next morning in the\n"
    "station's local time (shifts 06-14, 14-22, 22-06; the night belongs to the day it began),\n"
    "as each record stored it; or a date and time, YYYY-MM-DDTHH:MM[:SS[.mmm]], local time, or\n"
    "with a zone (Z, +01:00): that instant. --from is included; --to DATE includes that day,\n"
    "--to TIME is excluded, so --to 2026-03-10 is --to 2026-03-11T06:00. A local time that a\n"
    "daylight-saving night skips or repeats is refused: give it with its offset.\n";
// What each count takes in.
const char* const kCountHelp =
    "A LOAD record (no judged channel) is tested but neither passed nor failed; yield\n"
    "--exclude-load leaves it out. Records not confirmed (kept on closing without an act saying\n"
    "they were tested) count in yield and pareto only with --all; export writes every record.\n"
    "pareto counts failure reasons (each channel and class a part failed on, even a part that\n"
    "passed in the end) and, beside them, the failed parts (records with verdict FAIL).\n";
// Golden panels and runs, fixture counters: the local database only (golden panels and the
// counters' resets are the station's own).
int Trust(const Options& o, QTextStream& out, QTextStream& err, bool golden) {
    const auto range = RangeOf(o, err);
    if (!range) return kUsage;
    Source source;
    QString error;
    if (!source.Open(o, &error, err)) {
        err << "station-records: " << error << "\n";
        return source.Failure();
    }
    // golden chooses between the golden-panel report and the fixture-counter report over the same
    // range.
    return golden ? GoldenReport(source.Db(), range->fromMs, range->toMs, out, err)
                  : FixtureReport(source.Db(), range->fromMs, range->toMs, out, err);
}

// values lists options that take an argument and flags lists bare switches; ParseOptions refuses
// anything else.
struct Subcommand {
    const char* name;
    const char* summary;
    const char* usage;
    QStringList values;
    QStringList flags;
    std::function<int(const Options&, QTextStream&, QTextStream&)> run;
};

const std::vector<Subcommand>& Subcommands() {
    // Built once, on first use. golden, fixture, check, cfx and mes accept only --database, so
    // they always read the local file.
    static const std::vector<Subcommand> table = {
        {"export", "write the records of a range as CSV or JSON Lines (every record, confirmed or not)",
         "export [--from WHEN] [--to WHEN] [--format csv|jsonl] [--output FILE|-] [SOURCE]",
         kSourceValues + QStringList{"from", "to", "format", "output"}, {"line"}, Export},
        {"sync", "push the records the line database does not hold yet, and report what is left",
         "sync [--retry-refused] [--database FILE] [--host H] [--port P] [--dbname D] [--user U]", kSourceValues,
         {"retry-refused"}, Sync},
        {"yield", "tested, passed, failed and yield by station, position, day or shift",
         "yield [--from WHEN] [--to WHEN] [--by station,position,day,shift] [--all] [--exclude-load] [--fpy] [SOURCE]",
         kSourceValues + QStringList{"from", "to", "by"}, {"line", "all", "exclude-load", "fpy"}, Yield},
        {"pareto", "failure reasons per channel and per position, largest first, and the failed parts",
         "pareto [--from WHEN] [--to WHEN] [--station NAME] [--all] [SOURCE]",
         kSourceValues + QStringList{"from", "to", "station"}, {"line", "all"}, Pareto},
        {"golden", "golden panels (in use and retired) and the golden runs of a date range",
         "golden [--from WHEN] [--to WHEN] [--database FILE]", {"database", "from", "to"}, {},
         [](const Options& o, QTextStream& out, QTextStream& err) { return Trust(o, out, err, true); }},
        {"fixture", "contact cycles per fixture and position, and each position's false-FAIL share",
         "fixture [--from WHEN] [--to WHEN] [--database FILE]", {"database", "from", "to"}, {},
         [](const Options& o, QTextStream& out, QTextStream& err) { return Trust(o, out, err, false); }},
        {"check", "check the integrity of the local database (read only)", "check [--database FILE]",
         {"database"}, {}, Check},
        {"cfx", "the CFX messages waiting for the broker and those it set aside; send them or show them",
         "cfx [--resend | --dry-run] [--database FILE]", {"database"}, {"resend", "dry-run"}, Cfx},
        {"mes", "list the check-outs the MES has not received; send them again",
         "mes [--resend] [--retry-refused] [--database FILE]", {"database"}, {"resend", "retry-refused"}, Mes},
    };
    return table;
}

void Help(QTextStream& out) {
    out << "Usage: station-records COMMAND [OPTIONS]\n\n"
           "The test records of this station: its local database (the station's settings name it;\n"
           "--database FILE another one) and the line database (--line, with --host, --port,\n"
           "--dbname and --user or the station's settings; the password comes from ~/.pgpass or\n"
           "PGPASSWORD).\n\nCommands:\n";
    // Names are padded to 8 characters so the summaries line up.
    for (const Subcommand& c : Subcommands()) out << "  " << QString(c.name).leftJustified(8) << c.summary << "\n";
    out << "\nUsage of each command:\n";
    for (const Subcommand& c : Subcommands()) out << "  station-records " << c.usage << "\n";
    out << "\nSOURCE is --database FILE, or --line [--host H] [--port P] [--dbname D] [--user U].\n"
        << kRangeHelp << kCountHelp
        << "\nExit status: 0 success, 1 nothing found, 2 usage error, 3 database, server or file error.\n";
}

}  // namespace

int Run(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.isEmpty()) {
        // Without arguments the help goes to stderr with a usage exit, unlike an explicit --help.
        Help(err);
        return kUsage;
    }
    const QString first = args.first();
    if (first == "--help" || first == "-h" || first == "help") {
        Help(out);
        return kOk;
    }
    if (first == "--version") {
        out << "station-records " << station::kVersionText << "\n";
        return kOk;
    }
    for (const Subcommand& c : Subcommands()) {
        if (first != c.name) continue;
        const QStringList rest = args.mid(1);
        // --help anywhere after the command shows only that command's usage. The range and count
        // notes are added for commands taking --from.
        if (rest.contains("--help")) {
            out << "Usage: station-records " << c.usage << "\n" << c.summary << "\n";
            if (c.values.contains("from")) out << "\n" << kRangeHelp << kCountHelp;
            return kOk;
        }
        QString error;
        const auto options = ParseOptions(rest, c.values, c.flags, &error);
        // The port must be a whole number from 1 to 65535, so "0", "70000" or "pg" are refused
        // here before any connection is tried.
        if (options && options->values.contains("port")) {
            bool number = false;
            const int port = options->Value("port").toInt(&number);
            if (!number || port < 1 || port > 65535)
                error = QStringLiteral("--port takes a port number (1-65535), not \"%1\"").arg(options->Value("port"));
        }
        // A parse error and a bad port both print the command's usage and exit 2.
        if (!options || !error.isEmpty()) {
            err << "station-records " << c.name << ": " << error << "\nUsage: station-records " << c.usage << "\n";
            return kUsage;
        }
        return c.run(*options, out, err);
    }
    // Only a first argument that matches no command reaches this point.
    err << "station-records: unknown command \"" << first << "\" (see station-records --help)\n";
    return kUsage;
}

}  // namespace cli
