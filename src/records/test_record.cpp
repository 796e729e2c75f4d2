#include "records/test_record.h"

#include <QUuid>

namespace records {

QString PartEndName(PartEnd end) {
    switch (end) {
        case PartEnd::Acknowledged: return QStringLiteral("acknowledged");
        case PartEnd::LatchReset: return QStringLiteral("latch reset");
        case PartEnd::RecordNow: return QStringLiteral("record now");
        case PartEnd::Closing: return QStringLiteral("closing");
    }
    return QString();
}

QString NewRecordId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace records
