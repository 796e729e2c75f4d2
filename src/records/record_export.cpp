/*
 * Turns stored records into CSV rows or compact JSON objects and streams them to a device.
 * ExportRecords asks the database for the earliest and latest end time in the range, then reads
 * and writes the records one 24-hour window at a time, counting only records actually written. A
 * write or read failure stops the export, leaving its text in the result's error beside the count
 * reached.
 */
#include "records/record_export.h"

#include <QDateTime>
#include <QTimeZone>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

#include "records/record_sql.h"

namespace records {
namespace {

// Quotes a field when it needs it; a text a spreadsheet would run as a formula starts with an
// apostrophe instead.
QString CsvText(const QString& s) {
    QString v = s;
    // The apostrophe goes on before any quoting, so it ends up inside the quotes: =a,b becomes
    // "'=a,b" with the quotes added below.
    if (!v.isEmpty() && QStringLiteral("=+-@\t\r").contains(v.front())) v.prepend(QLatin1Char('\''));
    if (v.contains(QLatin1Char(',')) || v.contains(QLatin1Char('"')) || v.contains(QLatin1Char('\n')) ||
        v.contains(QLatin1Char('\r'))) {
        // Embedded quotes are doubled before wrapping, as CSV requires: a"b becomes "a""b".
        v.replace(QLatin1String("\""), QLatin1String("\"\""));
        v = QLatin1Char('"') + v + QLatin1Char('"');
    }
    return v;
}

QString ReasonsText(const TestRecord& r) {
    QStringList parts;
    for (const FailReason& x : r.reasons) {
        const QString op = x.kind == QLatin1String("HIGH") ? QStringLiteral(">") : QStringLiteral("<");
        // A negative channel marks the similarity reason; channel 3 LOW reading 1.2 against limit
        // 2 gives "CH3 LOW 1.2<2".
        parts << (x.channel < 0 ? QStringLiteral("SIMILARITY %1<%2").arg(x.reading).arg(x.limit)
                                : QStringLiteral("CH%1 %2 %3%4%5").arg(x.channel).arg(x.kind).arg(x.reading).arg(op).arg(x.limit));
    }
    return parts.join(QStringLiteral("; "));
}

}  // namespace

QString IsoTime(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(Qt::ISODateWithMs);
}

QStringList CsvColumns() {
    QStringList c{"id", "station", "operator", "program_version", "firmware", "device_type",
                  "setup_fingerprint", "start", "end", "row", "col", "unit", "serial", "verdict",
                  "failed_any_time", "reasons", "latched", "judged", "ended_by"};
    for (int k = 0; k < 64; ++k) c << QStringLiteral("ch%1").arg(k);
    // Added after the channels: every column a reader already knows keeps its place.
    c << QStringLiteral("confirmed") << QStringLiteral("serial_cut") << QStringLiteral("attempt");
    return c;
}

QString CsvRow(const TestRecord& r) {
    QStringList f{CsvText(r.id), CsvText(r.station), CsvText(r.operatorName), CsvText(r.programVersion),
                  CsvText(r.firmware), CsvText(r.deviceType), CsvText(r.setupFingerprint),
                  IsoTime(r.startMs), IsoTime(r.endMs), QString::number(r.row), QString::number(r.col),
                  QString::number(r.unit), CsvText(r.serial), CsvText(r.verdict),
                  QString::number(r.failedAnyTime ? 1 : 0), CsvText(ReasonsText(r)),
                  QString::number(r.latched), QString::number(r.judged), CsvText(PartEndName(r.endedBy))};
    // Slots past the record's channel count stay empty fields, so every row has as many fields as
    // the header has columns.
    for (int k = 0; k < 64; ++k)
        f << (k < static_cast<int>(r.channels.size()) ? QString::number(r.channels[k].last) : QString());
    // These must stay in the same order as the three columns appended after ch63 in CsvColumns.
    f << QString::number(r.confirmed ? 1 : 0) << QString::number(r.serialCut ? 1 : 0) << QString::number(r.attempt);
    return f.join(QLatin1Char(','));
}

QByteArray JsonLine(const TestRecord& r) {
    QJsonArray reasons;
    for (const FailReason& x : r.reasons)
        reasons.append(QJsonObject{{"channel", x.channel}, {"class", x.kind}, {"reading", x.reading}, {"limit", x.limit}});
    QJsonArray channels;
    for (const ChannelSpan& s : r.channels)
        channels.append(QJsonObject{{"last", s.last}, {"lowest", s.lowest}, {"highest", s.highest}});
    const QJsonObject o{{"id", r.id},
                        {"station", r.station},
                        {"operator", r.operatorName},
                        {"program_version", r.programVersion},
                        {"firmware", r.firmware},
                        {"device_type", r.deviceType},
                        {"setup_fingerprint", r.setupFingerprint},
                        {"start", IsoTime(r.startMs)},
                        {"end", IsoTime(r.endMs)},
                        {"row", r.row},
                        {"col", r.col},
                        {"unit", r.unit},
                        {"serial", r.serial},
                        {"verdict", r.verdict},
                        {"failed_any_time", r.failedAnyTime},
                        {"reasons", reasons},
                        {"latched", r.latched},
                        {"judged", r.judged},
                        {"ended_by", PartEndName(r.endedBy)},
                        {"channels", channels},
                        {"confirmed", r.confirmed},
                        {"serial_cut", r.serialCut},
                        {"attempt", r.attempt}};
    // The compact form keeps each object on one line, which JSON Lines needs; the caller adds the
    // newline.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

ExportResult ExportRecords(QSqlDatabase& db, std::int64_t fromMs, std::int64_t toMs,
                           ExportFormat format, QIODevice& out) {
    return ExportRecords(db, TimeRange::Between(fromMs, toMs), format, out);
}

ExportResult ExportRecords(QSqlDatabase& db, const TimeRange& range, ExportFormat format, QIODevice& out) {
    ExportResult result;
    // A short write counts as a failure: the device's error text is kept and false tells the
    // caller to stop.
    auto write = [&](const QByteArray& bytes) {
        if (out.write(bytes) != bytes.size()) {
            result.error = QStringLiteral("cannot write the export: ") + out.errorString();
            return false;
        }
        return true;
    };
    // The header is written before the database is touched, so a failing query still leaves a
    // header in the output.
    if (format == ExportFormat::Csv && !write(CsvColumns().join(QLatin1Char(',')).toUtf8() + "\r\n"))
        return result;
    QSqlQuery span(db);
    // Values are bound by position in the order Values() gives them, matching the placeholders
    // Condition() puts in the text.
    span.prepare(QStringLiteral("SELECT MIN(end_ms), MAX(end_ms) FROM records WHERE ") + TimeRange::Condition());
    const QVariantList values = range.Values();
    for (int i = 0; i < values.size(); ++i) span.bindValue(i, values[i]);
    if (!span.exec() || !span.next()) {
        result.error = QStringLiteral("cannot read the records: ") + span.lastError().text();
        return result;
    }
    // MIN is null when no record matched; the export then succeeds with a count of zero (a CSV
    // still has its header).
    if (span.value(0).isNull()) return result;  // nothing in the range
    constexpr std::int64_t kDay = 24LL * 3600 * 1000;
    const std::int64_t last = span.value(1).toLongLong();
    // Windows start at the earliest end and step by 24 hours while their start is at or before the
    // latest end; ends spanning 30 hours give two windows.
    for (std::int64_t from = span.value(0).toLongLong(); from <= last; from += kDay) {
        QString error;
        // RecordsIn reports a read failure through error, which is checked only after that
        // window's records are written.
        for (const TestRecord& r : RecordsIn(db, range, from, from + kDay, &error)) {
            const QByteArray line = format == ExportFormat::Csv ? CsvRow(r).toUtf8() + "\r\n" : JsonLine(r) + "\n";
            if (!write(line)) return result;
            ++result.count;
        }
        if (!error.isEmpty()) {
            result.error = QStringLiteral("cannot read the records: ") + error;
            return result;
        }
    }
    return result;
}

}  // namespace records
