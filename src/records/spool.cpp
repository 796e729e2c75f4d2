/*
 * Keeps queued records, change entries and counter resets in JSON-lines spool files while the
 * database cannot take them, and brings them back into it later. KeepInSpool writes each item as
 * one line and appends the whole text to the first spool path that accepts it. ReadSpool parses a
 * file back and counts the lines it cannot use. ImportSpools inserts each existing spool in file
 * order within one transaction, then removes or renames the file. SpoolPaths gives both sides the
 * same two candidate files for the same database path.
 */
#include "records/spool.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardPaths>

#include "records/record_sql.h"

namespace records {
namespace {

// Times go out as JSON numbers, which are doubles, and ChangeFrom casts them back.
QJsonObject ChangeJson(const ChangeEntry& c) {
    return {{"id", c.id},         {"station", c.station}, {"operator", c.operatorName},
            {"time_ms", double(c.timeMs)}, {"unit", c.unit}, {"what", c.what},
            {"before", c.before}, {"after", c.after}};
}

// A missing field reads as empty text, and a missing unit as -1.
ChangeEntry ChangeFrom(const QJsonObject& o) {
    return {o["id"].toString(),  o["station"].toString(), o["operator"].toString(),
            static_cast<std::int64_t>(o["time_ms"].toDouble()), o["unit"].toInt(-1),
            o["what"].toString(), o["before"].toString(), o["after"].toString()};
}

QJsonObject RecordJson(const TestRecord& r) {
    QJsonArray reasons, channels;
    for (const FailReason& x : r.reasons)
        reasons.append(QJsonObject{{"channel", x.channel}, {"kind", x.kind}, {"reading", x.reading}, {"limit", x.limit}});
    // Each channel becomes a three-number array: last, lowest, highest.
    for (const ChannelSpan& s : r.channels) channels.append(QJsonArray{s.last, s.lowest, s.highest});
    return {{"id", r.id}, {"station", r.station}, {"operator", r.operatorName},
            {"program_version", r.programVersion}, {"firmware", r.firmware}, {"device_type", r.deviceType},
            {"setup_fp", r.setupFingerprint}, {"setup", r.setupText}, {"start_ms", double(r.startMs)},
            {"end_ms", double(r.endMs)}, {"row", r.row}, {"col", r.col}, {"unit", r.unit},
            {"serial", r.serial}, {"serial_cut", r.serialCut}, {"verdict", r.verdict},
            {"failed_any", r.failedAnyTime}, {"reasons", reasons}, {"latched", r.latched},
            {"judged", r.judged}, {"channels", channels}, {"ended_by", PartEndName(r.endedBy)},
            {"confirmed", r.confirmed}, {"attempt", r.attempt}, {"mes", r.mes}, {"fixture", r.fixture}};
}

TestRecord RecordFrom(const QJsonObject& o) {
    TestRecord r;
    r.id = o["id"].toString();
    r.station = o["station"].toString();
    r.operatorName = o["operator"].toString();
    r.programVersion = o["program_version"].toString();
    r.firmware = o["firmware"].toString();
    r.deviceType = o["device_type"].toString();
    r.setupFingerprint = o["setup_fp"].toString();
    r.setupText = o["setup"].toString();
    r.startMs = static_cast<std::int64_t>(o["start_ms"].toDouble());
    r.endMs = static_cast<std::int64_t>(o["end_ms"].toDouble());
    r.row = o["row"].toInt();
    r.col = o["col"].toInt();
    r.unit = o["unit"].toInt();
    r.serial = o["serial"].toString();
    r.serialCut = o["serial_cut"].toBool();
    r.verdict = o["verdict"].toString();
    r.failedAnyTime = o["failed_any"].toBool();
    for (const QJsonValue& v : o["reasons"].toArray()) {
        const QJsonObject x = v.toObject();
        r.reasons.push_back({x["channel"].toInt(), x["kind"].toString(), x["reading"].toDouble(), x["limit"].toDouble()});
    }
    r.latched = o["latched"].toInt();
    r.judged = o["judged"].toInt();
    for (const QJsonValue& v : o["channels"].toArray()) {
        const QJsonArray a = v.toArray();
        // In an array shorter than three, the missing values read as 0.
        r.channels.push_back({static_cast<std::uint16_t>(a.at(0).toInt()), static_cast<std::uint16_t>(a.at(1).toInt()),
                              static_cast<std::uint16_t>(a.at(2).toInt())});
    }
    // An unknown or missing end name falls back to Closing. A missing confirmed flag reads as
    // true, like the version 3 column default.
    r.endedBy = PartEndFromName(o["ended_by"].toString()).value_or(PartEnd::Closing);
    r.confirmed = o["confirmed"].toBool(true);
    r.attempt = o["attempt"].toInt();
    r.mes = o["mes"].toString();
    r.fixture = o["fixture"].toString();
    return r;
}

}  // namespace

QStringList SpoolPaths(const QString& databasePath) {
    const QFileInfo db(databasePath);
    // The first 12 hex digits of the SHA-1 of the absolute path name the fallback spool, so two
    // databases get two fallback files and the same database always finds its own.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(db.absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    return {db.absoluteFilePath() + QStringLiteral(".spool.jsonl"),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                QStringLiteral("/sensor-station/records-spool-%1.jsonl").arg(hash)};
}

QString KeepInSpool(const QString& databasePath, const std::vector<SpoolItem>& items, QString* error) {
    QByteArray text;
    // All items are turned into text once, so each candidate file gets the same bytes.
    for (const SpoolItem& item : items) {
        QJsonObject o;
        switch (item.kind) {
            case SpoolItem::Kind::Record: o = RecordJson(item.record), o["type"] = "record"; break;
            case SpoolItem::Kind::Change: o = ChangeJson(item.change), o["type"] = "change"; break;
            // A counter reset is stored like a change entry, and only its type tells the two
            // apart.
            case SpoolItem::Kind::CounterReset: o = ChangeJson(item.change), o["type"] = "counter reset"; break;
        }
        text += QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    }
    QStringList failures;
    for (const QString& path : SpoolPaths(databasePath)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // Appended whole or not at all: a short write is cut back to where the file ended.
        if (!f.open(QIODevice::Append)) {
            failures << QStringLiteral("%1: %2").arg(path, f.errorString());
            continue;
        }
        const qint64 before = f.size();
        // Success returns at once, so a later path is tried only when an earlier one failed.
        if (f.write(text) == text.size() && f.flush()) return path;
        failures << QStringLiteral("%1: %2").arg(path, f.errorString());
        f.resize(before);
    }
    // On failure the return is empty, and error gets each path's failure joined by "; ".
    if (error) *error = failures.join(QStringLiteral("; "));
    return QString();
}

std::vector<SpoolItem> ReadSpool(const QString& path, int* damaged, QString* error) {
    std::vector<SpoolItem> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return out;
    }
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        // Blank lines are skipped and are not counted as damaged.
        if (line.isEmpty()) continue;
        // A line that is not a JSON object yields an empty object, whose empty type lands in the
        // damaged branch.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        const QString type = o["type"].toString();
        SpoolItem item;
        if (type == QLatin1String("record") && !o["id"].toString().isEmpty()) {
            item.record = RecordFrom(o);
        } else if ((type == QLatin1String("change") || type == QLatin1String("counter reset")) &&
                   !o["id"].toString().isEmpty()) {
            item.kind = type == QLatin1String("change") ? SpoolItem::Kind::Change : SpoolItem::Kind::CounterReset;
            item.change = ChangeFrom(o);
        } else {
            // Lines of unknown type or without an id are counted and left out; they do not stop
            // the read.
            if (damaged) ++*damaged;
            continue;
        }
        out.push_back(std::move(item));
    }
    return out;
}

SpoolImport ImportSpools(QSqlDatabase& db, const QString& databasePath) {
    SpoolImport result;
    for (const QString& path : SpoolPaths(databasePath)) {
        // A path with no file is skipped. A file that cannot be read stops the import, while files
        // imported before it stay committed and counted.
        if (!QFileInfo::exists(path)) continue;
        int damaged = 0;
        QString error;
        const std::vector<SpoolItem> items = ReadSpool(path, &damaged, &error);
        if (!error.isEmpty()) {
            result.error = error;
            return result;
        }
        // Each file is its own transaction, so it is imported whole or not at all.
        if (!db.transaction()) {
            result.error = QStringLiteral("cannot import %1: %2").arg(path, db.lastError().text());
            return result;
        }
        // In their order: a counter reset counts from the records before it.
        Batch batch;
        // Inserts what has gathered so far and starts a fresh batch, returning InsertBatch's error
        // text.
        auto flush = [&] {
            const QString e = InsertBatch(db, Engine::Local, batch);
            batch = Batch{};
            return e;
        };
        for (const SpoolItem& item : items) {
            if (item.kind == SpoolItem::Kind::Record) {
                batch.records.push_back(item.record);
            } else if (item.kind == SpoolItem::Kind::Change) {
                batch.changes.push_back(item.change);
            } else {
                // The pending batch goes in before the reset, then the reset itself, and its entry
                // joins the next batch. E.g. for R1, R2, reset, R3: R1 and R2 are inserted, the
                // reset is recorded, then the reset's entry and R3 go in with the final flush.
                if (error = flush(); error.isEmpty()) error = InsertCounterReset(db, item.change);
                if (error.isEmpty()) batch.changes.push_back(item.change);
            }
            // The first error ends the loop, and the final flush then runs only if nothing failed.
            if (!error.isEmpty()) break;
        }
        if (error.isEmpty()) error = flush();
        if (!error.isEmpty() || !db.commit()) {
            // The reason given is the insert error when there is one, else the commit's.
            result.error = QStringLiteral("cannot import %1: %2").arg(path, error.isEmpty() ? db.lastError().text() : error);
            db.rollback();
            return result;
        }
        // Damaged lines stay readable in a copy beside it; what was imported is not imported twice.
        if (damaged) QFile::rename(path, path + QStringLiteral(".damaged-lines"));
        else QFile::remove(path);
        // Only parsed items are counted; damaged lines are not.
        result.items += static_cast<long long>(items.size());
        result.files << path;
    }
    return result;
}

}  // namespace records
