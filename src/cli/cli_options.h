#pragma once
// The options of one subcommand: "--name value", "--name=value" and flags, checked against the
// names the subcommand knows.
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "records/record_settings.h"

namespace cli {

struct Options {
    QMap<QString, QString> values;
    QSet<QString> flags;
    QString Value(const QString& name, const QString& fallback = QString()) const {
        return values.value(name, fallback);
    }
};

// Parses args against the known value names and flag names; on failure returns nullopt and
// sets `error`.
std::optional<Options> ParseOptions(const QStringList& args, const QStringList& valueNames,
                                    const QStringList& flagNames, QString* error);

// "2026-12-13" (the start of that production day, 06:00 local time) or an ISO date and time, in
// ms since the epoch. `endOfDay` takes the end of a plain date (the next production day's
// start), so "--to 2026-12-13" includes that day. See records/time_range.h.
std::optional<std::int64_t> ParseTime(const QString& text, bool endOfDay);
// yyyymmdd of a plain date.
std::optional<int> ParseDay(const QString& text);

// The local database: --database, else the station's settings.
QString LocalPath(const Options& options);
// The line database: --host/--port/--dbname/--user, each defaulting to the station's settings.
records::LineConfig LineFrom(const Options& options);

}  // namespace cli
