/*
 * Formats a tally for the status bar; the yield has one decimal, or is a dash when nothing was
 * tested.
 */
#include "records/counters.h"

namespace records {

QString CompactCounters(const Tally& t) {
    const QString yield = t.tested ? QString::number(t.Yield(), 'f', 1) + QLatin1Char('%') : QStringLiteral("-");
    return QStringLiteral("Tested %1  Pass %2  Fail %3  Yield %4").arg(t.tested).arg(t.passed).arg(t.failed).arg(yield);
}

}  // namespace records
