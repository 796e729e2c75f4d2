/*
 * Maps a part's verdict word to the numbered bin a handler sorts it into, and reads that mapping
 * from the settings text. Of gives an MES rejection priority over the verdict. ParseBins starts
 * from the defaults and overwrites one bin per "NAME=number" part. It rejects the whole text on
 * the first part that it cannot read.
 */
#include "control/bins.h"

#include <QStringList>

#include "control/control_texts.h"

namespace control {

int Bins::Of(const QString& verdict, bool mesRejected) const {
    if (mesRejected) return rejected;
    if (verdict == QLatin1String("PASS")) return pass;
    if (verdict == QLatin1String("FAIL")) return fail;
    if (verdict == QLatin1String("LOAD")) return load;
    // "WAIT" and any verdict word not checked above go to the wait bin.
    return wait;
}

std::optional<Bins> ParseBins(const QString& text, QString* error, bool english) {
    Bins bins;
    // Empty parts, including those from a trailing comma, are skipped, so empty text keeps all the
    // defaults.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList kv = part.split(QLatin1Char('='));
        bool ok = false;
        // A part must have exactly one "="; "PASS" or "PASS=1=2" leaves ok false and is reported
        // as a bad part.
        const int value = kv.size() == 2 ? kv[1].trimmed().toInt(&ok) : 0;
        if (!ok || value < 0 || value > 65535) {
            if (error) *error = texts::kBadBinsPart(english).arg(part.trimmed());
            return std::nullopt;
        }
        // Names are trimmed and compared without regard to case, so "pass = 7, fail=8" sets pass
        // to 7 and fail to 8 and leaves the rest at their defaults. If a name repeats, its last
        // value wins.
        const QString name = kv[0].trimmed().toUpper();
        int* slot = name == QLatin1String("PASS")       ? &bins.pass
                    : name == QLatin1String("FAIL")     ? &bins.fail
                    : name == QLatin1String("LOAD")     ? &bins.load
                    : name == QLatin1String("WAIT")     ? &bins.wait
                    : name == QLatin1String("REJECTED") ? &bins.rejected
                                                        : nullptr;
        if (!slot) {
            if (error)
                *error = texts::kBadBinsName(english).arg(kv[0].trimmed());
            return std::nullopt;
        }
        *slot = value;
    }
    return bins;
}

}  // namespace control
