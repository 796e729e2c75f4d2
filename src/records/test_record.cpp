/*
 * Converts each PartEnd to the text stored in records and back, and makes new record ids as UUID
 * text without braces. PartEndFromName tries every enumerator through PartEndName, so both
 * directions use the same names.
 */
#include "records/test_record.h"

#include <QUuid>

namespace records {

QString PartEndName(PartEnd end) {
    switch (end) {
        case PartEnd::Acknowledged: return QStringLiteral("acknowledged");
        case PartEnd::LatchReset: return QStringLiteral("latch reset");
        case PartEnd::RecordNow: return QStringLiteral("record now");
        case PartEnd::Closing: return QStringLiteral("closing");
        case PartEnd::Scan: return QStringLiteral("scan");
        case PartEnd::Removed: return QStringLiteral("removed");
        case PartEnd::EndOfTest: return QStringLiteral("end of test");
    }
    // Reached only for a value outside the enumerators; the empty name it gives is never matched
    // by PartEndFromName.
    return QString();
}

std::optional<PartEnd> PartEndFromName(const QString& name) {
    for (PartEnd e : {PartEnd::Acknowledged, PartEnd::LatchReset, PartEnd::RecordNow, PartEnd::Closing,
                      PartEnd::Scan, PartEnd::Removed, PartEnd::EndOfTest})
        if (PartEndName(e) == name) return e;
    return std::nullopt;
}

QString NewRecordId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace records
