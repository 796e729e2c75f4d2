#include "records/serial_scanner.h"

namespace records {

void SerialScanner::Character(QChar c, std::int64_t ms) {
    if (burst_.isEmpty() || ms - last_ > kMaxGapMs) burst_.clear();
    // Longer than a serial is kept: go on timing the burst, keep only the bound.
    if (burst_.size() < kMaxSerialLength) burst_ += c;
    last_ = ms;
}

std::optional<QString> SerialScanner::Enter(std::int64_t ms) {
    std::optional<QString> scan;
    if (burst_.size() >= kMinLength && ms - last_ <= kMaxGapMs) scan = burst_;
    burst_.clear();
    return scan;
}

}  // namespace records
