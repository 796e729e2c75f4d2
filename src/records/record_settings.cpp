/*
 * Loads the station's record settings from the per-user settings store into a RecordSettings
 * value, filling in defaults and checking ranges, and writes the who-and-where part back. The two
 * name settings go through one shared check that refuses control characters and lists the refused
 * keys. SaveRecordSettings writes only the station, operator, database path and line fields; the
 * presence rule, serial pattern and retest limit are read here but never written.
 */
#include "records/record_settings.h"

#include <QSysInfo>
#include <algorithm>

#include "prefs/station_settings.h"
#include "records/local_database.h"
#include "records/serial_scanner.h"

namespace records {

QString LineConfig::Describe() const {
    // The first arg fills both %1 and %2 with user and host; the next two calls fill port and
    // database in turn.
    return QStringLiteral("%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

RecordSettings LoadRecordSettings() {
    const auto s = prefs::OpenSettings();
    RecordSettings r;
    // A name with a control character would go into every record: refused, with a message.
    auto name = [&](const char* key) {
        QString value = s->value(QLatin1String(key)).toString().trimmed();
        if (HasControlCharacter(value)) {
            r.refused << QLatin1String(key);
            // Clearing the refused value lets the fallbacks below take over, so a refused station
            // name becomes the host name.
            value.clear();
        }
        return value;
    };
    r.station = name("records/station");
    if (r.station.isEmpty()) r.station = QSysInfo::machineHostName();
    r.operatorName = name("records/operator");
    // Falls back to USER, then USERNAME, and stays empty if neither is set.
    if (r.operatorName.isEmpty()) r.operatorName = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    r.databasePath = s->value(QStringLiteral("records/database")).toString().trimmed();
    if (r.databasePath.isEmpty()) r.databasePath = DefaultDatabasePath();
    r.line.host = s->value(QStringLiteral("records/lineHost")).toString().trimmed();
    // An absent key gives 5432; text that is not a number gives 0 through toInt.
    r.line.port = s->value(QStringLiteral("records/linePort"), 5432).toInt();
    r.line.database = s->value(QStringLiteral("records/lineDatabase")).toString().trimmed();
    r.line.user = s->value(QStringLiteral("records/lineUser")).toString().trimmed();
    r.serialPattern = s->value(QStringLiteral("records/serialPattern")).toString();
    // A negative limit is clamped to 0, which means no limit.
    r.retestLimit = std::max(0, s->value(QStringLiteral("records/retestLimit"), 0).toInt());
    r.presence.on = s->value(QStringLiteral("records/presence"), false).toBool();
    // Out-of-range shares and margins fall back to the defaults rather than judging every socket.
    const double share = s->value(QStringLiteral("records/presenceShare"), r.presence.share).toDouble();
    // The current default doubles as the fallback value, so an absent key leaves it unchanged; a
    // share of 1.5 or 0 also keeps it. Shares may be 1, margins may not.
    if (share > 0 && share <= 1) r.presence.share = share;
    const double margin = s->value(QStringLiteral("records/presenceMargin"), r.presence.margin).toDouble();
    if (margin > 0 && margin < 1) r.presence.margin = margin;
    return r;
}

void SaveRecordSettings(const RecordSettings& r) {
    const auto s = prefs::OpenSettings();
    s->setValue(QStringLiteral("records/station"), r.station);
    s->setValue(QStringLiteral("records/operator"), r.operatorName);
    s->setValue(QStringLiteral("records/database"), r.databasePath);
    s->setValue(QStringLiteral("records/lineHost"), r.line.host);
    s->setValue(QStringLiteral("records/linePort"), r.line.port);
    s->setValue(QStringLiteral("records/lineDatabase"), r.line.database);
    s->setValue(QStringLiteral("records/lineUser"), r.line.user);
}

}  // namespace records
