#include "link/usb_hardware.h"

#include <algorithm>

namespace headlink {

bool CUSBHardWare::Exchange(std::span<const Report> reports, int replies, const ReplySink& sink,
                            std::chrono::milliseconds pauseAfterWrites) {
    std::lock_guard lock(transferLock_);
    bool ok = device_ != nullptr;
    for (const Report& report : reports) {
        if (!ok) break;
        ok = device_->Write(report);
    }
    if (ok && pauseAfterWrites.count() > 0) Pause(pauseAfterWrites);
    for (int k = 0; k < replies; ++k) {
        if (ok) ok = device_->Read(inputReport_, readTimeout_.load()) == ReadStatus::Ok;
        if (sink) {
            Payload payload;
            std::copy(inputReport_.begin() + 1, inputReport_.end(), payload.begin());
            sink(k, payload);
        }
    }
    return ok;
}

}  // namespace headlink
