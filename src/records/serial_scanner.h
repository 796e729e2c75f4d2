#pragma once
// Tells a barcode scanner from a person at the keyboard: a scanner types a burst of characters
// a few milliseconds apart and ends it with Enter. Such an Enter is a scan; any other Enter is
// the operator's acknowledgement. Times are the key events' own, so a busy UI thread that
// handles the keys late does not break a burst.
#include <QString>
#include <cstdint>
#include <optional>

#include "records/test_record.h"

namespace records {

class SerialScanner {
public:
    static constexpr std::int64_t kMaxGapMs = 40;  // people type slower than this, scanners faster
    static constexpr int kMinLength = 4;

    // A character typed at time ms. Control characters count only inside a burst, where they
    // spoil the scan (see LastHadControl).
    void Character(QChar c, std::int64_t ms);
    // Enter at time ms: the scanned serial (cut to kMaxSerialLength at a character boundary),
    // or nothing when it is an acknowledgement.
    std::optional<QString> Enter(std::int64_t ms);
    // True while a scanner's burst is going on (a space then belongs to the serial).
    bool InBurst(std::int64_t ms) const { return !burst_.isEmpty() && ms - last_ <= kMaxGapMs; }
    // What the last scan Enter returned was: cut, or holding a control character.
    bool LastCut() const { return lastCut_; }
    bool LastHadControl() const { return lastControl_; }

private:
    QString burst_;  // up to one more than a serial holds, to cut at a character boundary
    bool longer_ = false;
    bool control_ = false;
    std::int64_t last_ = 0;
    bool lastCut_ = false, lastControl_ = false;
};

// The serial as stored: at most kMaxSerialLength UTF-16 units, never ending inside a pair.
QString CutSerial(const QString& serial, bool* cut);

// True when the text holds a control character (none belongs in a serial, operator or station).
bool HasControlCharacter(const QString& text);

}  // namespace records
