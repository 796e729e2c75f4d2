/*
 * Turns a unit's set-up into JSON text with a fixed field order and hashes it, so equal set-ups
 * give equal text and fingerprint.
 */
#include "records/setup_fingerprint.h"

#include <QCryptographicHash>

namespace records {
namespace {

// Writes an array as a JSON list without spaces, e.g. {3,0,7} as [3,0,7], so the same values
// always give the same text.
template <typename Array>
QString List(const Array& values) {
    QString out = QStringLiteral("[");
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += QLatin1Char(',');
        out += QString::number(values[i]);
    }
    return out + QLatin1Char(']');
}

}  // namespace

UnitSetup DescribeSetup(const engine::UnitChannelRecord& unit) {
    // All 64 slots: the verdict judges every slot, not only those below the channel count.
    UnitSetup setup;
    setup.text = QStringLiteral("{\"channels\":%1,\"baseline\":%2,\"high\":%3,\"low\":%4,"
                                "\"modes\":%5,\"order\":%6,\"similarity\":{\"enabled\":%7,"
                                "\"threshold\":%8}}")
                     .arg(int{unit.channelCount})
                     .arg(List(unit.REFERENCE), List(unit.THRESHOLD_HIGH),
                          List(unit.THRESHOLD_LOW), List(unit.MASK), List(unit.CHANNELORDER))
                     .arg(int{unit.PEARSONEN})
                     .arg(QString::number(unit.PEARSONTHRES, 'g', 17));
    // The hex of a SHA-256 has 64 digits and the first 32 are kept. Writing the threshold with 17
    // significant digits keeps thresholds that differ only slightly apart in the text.
    setup.fingerprint = QString::fromLatin1(
        QCryptographicHash::hash(setup.text.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    return setup;
}

}  // namespace records
