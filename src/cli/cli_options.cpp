/*
 * Turns a subcommand's arguments into named values and flags, and converts option text into times,
 * days and database settings. ParseOptions accepts only "--" arguments whose names the subcommand
 * lists. ParseTime and ParseDay read the range options. LocalPath and LineFrom let command-line
 * values override the station's saved record settings.
 */
#include "cli/cli_options.h"

#include <QDateTime>

#include "records/time_range.h"

namespace cli {

// A name given without "=" is a flag if it is a flag name; otherwise it must be a value name and
// takes the next argument, even one that starts with "--". For example, {"--by", "position,day"}
// gives values["by"] = "position,day". A flag written as "--flag=x" is rejected as unknown unless
// the name is also a value name. If a value is repeated, the last one wins.
std::optional<Options> ParseOptions(const QStringList& args, const QStringList& valueNames,
                                    const QStringList& flagNames, QString* error) {
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("unexpected argument \"%1\"").arg(arg);
            return std::nullopt;
        }
        arg = arg.mid(2);
        QString value;
        bool inlineValue = false;
        if (const int eq = arg.indexOf(QLatin1Char('=')); eq >= 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            inlineValue = true;
        }
        if (flagNames.contains(arg) && !inlineValue) {
            o.flags.insert(arg);
        } else if (valueNames.contains(arg)) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    *error = QStringLiteral("--%1 needs a value").arg(arg);
                    return std::nullopt;
                }
                value = args[++i];
            }
            o.values[arg] = value;
        } else {
            *error = QStringLiteral("unknown option --%1").arg(arg);
            return std::nullopt;
        }
    }
    return o;
}

// ParseBound's explanation in `why` is discarded, so the caller only learns that the text was bad.
// A timestamp passes through unchanged as ms.
std::optional<std::int64_t> ParseTime(const QString& text, bool endOfDay) {
    QString why;
    const std::optional<records::Bound> b = records::ParseBound(text, &why);
    if (!b) return std::nullopt;
    if (!b->isDay) return b->ms;
    // For endOfDay the day is turned into a date, moved one day forward and converted back, so
    // "--to 2026-12-13" ends at the start of the 14th's production day.
    return records::ProductionDayStartMs(endOfDay ? records::DayNumber(records::DateOfDay(b->day).addDays(1)) : b->day);
}

std::optional<int> ParseDay(const QString& text) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // The length check accepts only the full yyyy-MM-dd form, for example "2026-12-13" gives
    // 20261213; shorter ISO spellings that Qt would parse are rejected.
    if (!date.isValid() || text.size() != 10) return std::nullopt;
    return date.year() * 10000 + date.month() * 100 + date.day();
}

QString LocalPath(const Options& options) {
    const QString given = options.Value(QStringLiteral("database"));
    // An empty --database, such as "--database=", also falls back to the settings path.
    return given.isEmpty() ? records::LoadRecordSettings().databasePath : given;
}

records::LineConfig LineFrom(const Options& options) {
    records::LineConfig line = records::LoadRecordSettings().line;
    line.host = options.Value(QStringLiteral("host"), line.host);
    line.database = options.Value(QStringLiteral("dbname"), line.database);
    line.user = options.Value(QStringLiteral("user"), line.user);
    // A --port that is not a number becomes 0, because QString::toInt returns 0 when it fails.
    if (options.values.contains(QStringLiteral("port"))) line.port = options.Value(QStringLiteral("port")).toInt();
    return line;
}

}  // namespace cli
