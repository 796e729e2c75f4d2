#pragma once
// Tells a barcode scanner from a person at the keyboard: a scanner types a burst of characters
// a few milliseconds apart and ends it with Enter. Such an Enter is a scan; any other Enter is
// the operator's acknowledgement.
#include <QString>
#include <cstdint>
#include <optional>

#include "records/test_record.h"

namespace records {

class SerialScanner {
public:
    static constexpr std::int64_t kMaxGapMs = 40;  // people type slower than this, scanners faster
    static constexpr int kMinLength = 4;

    // A printable character typed at time ms.
    void Character(QChar c, std::int64_t ms);
    // Enter at time ms: the scanned serial, or nothing when it is an acknowledgement.
    std::optional<QString> Enter(std::int64_t ms);
    // True while a scanner's burst is going on (a space then belongs to the serial).
    bool InBurst(std::int64_t ms) const { return !burst_.isEmpty() && ms - last_ <= kMaxGapMs; }

private:
    QString burst_;
    std::int64_t last_ = 0;
};

}  // namespace records
