#pragma once
// The bins a handler sorts parts into, by verdict: PASS, FAIL, LOAD, WAIT and REJECTED (the
// MES refused the part) map to numbers (defaults 1 to 5), set by `control/bins` as
// "PASS=1,FAIL=2,LOAD=3,WAIT=4,REJECTED=5" (names left out keep their default).
#include <QString>
#include <optional>

namespace control {

struct Bins {
    int pass = 1, fail = 2, load = 3, wait = 4, rejected = 5;

    // The bin of a verdict word ("PASS", "FAIL", "LOAD", "WAIT"); rejected by the MES wins.
    int Of(const QString& verdict, bool mesRejected = false) const;
};

// Bins from the setting's text; nothing, with why, for a name or number it does not know
// (numbers 0 to 65535: they travel in Modbus registers).
std::optional<Bins> ParseBins(const QString& text, QString* error, bool english = true);

}  // namespace control
