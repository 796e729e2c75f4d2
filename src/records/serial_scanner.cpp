/*
 * Sorts keyboard input into scans and acknowledgements. Character grows a burst while keys arrive
 * at most kMaxGapMs apart. Enter turns a burst of at least kMinLength characters, still within the
 * gap, into a serial cut by CutSerial. Each Enter clears the burst, so the next key starts afresh.
 */
#include "records/serial_scanner.h"

namespace records {

QString CutSerial(const QString& serial, bool* cut) {
    const bool longer = serial.size() > kMaxSerialLength;
    if (cut) *cut = longer;
    if (!longer) return serial;
    QString out = serial.left(kMaxSerialLength);
    // A high surrogate as the last kept unit would be half of a pair, so dropping it leaves one
    // unit fewer than kMaxSerialLength.
    if (out.back().isHighSurrogate()) out.chop(1);
    return out;
}

bool HasControlCharacter(const QString& text) {
    for (QChar c : text)
        if (c.category() == QChar::Other_Control) return true;
    return false;
}

void SerialScanner::Character(QChar c, std::int64_t ms) {
    const bool control = c.category() == QChar::Other_Control;
    if (burst_.isEmpty() || ms - last_ > kMaxGapMs) {
        burst_.clear();
        longer_ = false;
        control_ = false;
        if (control) return;  // a person's Tab or Backspace starts nothing
    }
    if (control) control_ = true;
    else if (burst_.size() <= kMaxSerialLength) burst_ += c;
    else longer_ = true;  // go on timing the burst, keep only what is stored
    last_ = ms;
}

std::optional<QString> SerialScanner::Enter(std::int64_t ms) {
    std::optional<QString> scan;
    if (burst_.size() >= kMinLength && ms - last_ <= kMaxGapMs) {
        bool cut = false;
        scan = CutSerial(burst_, &cut);
        lastCut_ = cut || longer_;
        lastControl_ = control_;
    }
    burst_.clear();
    longer_ = control_ = false;
    return scan;
}

}  // namespace records
