#pragma once
// Transport state of the link: the open head (if any) and the last input report.
#include <memory>
#include <mutex>
#include <string>

#include "link/report.h"
#include "link/transport.h"

namespace headlink {

class hiddata {
public:
    explicit hiddata(std::shared_ptr<HidTransport> transport) : transport_(std::move(transport)) {}
    virtual ~hiddata() = default;
    hiddata(const hiddata&) = delete;
    hiddata& operator=(const hiddata&) = delete;

    HidTransport& Transport() const { return *transport_; }

    // Whether a head handle is stored, and the path it was opened by ("" when none).
    bool HasHead() const {
        std::lock_guard lock(pathMutex_);
        return !headPath_.empty();
    }
    std::string HeadPath() const {
        std::lock_guard lock(pathMutex_);
        return headPath_;
    }

protected:
    // Replaces the stored handle (the old one is closed). Callers hold the transfer lock.
    void StoreHandle(std::unique_ptr<HidDevice> handle, std::string path) {
        device_ = std::move(handle);
        std::lock_guard lock(pathMutex_);
        headPath_ = device_ ? std::move(path) : std::string();
    }

    std::shared_ptr<HidTransport> transport_;
    std::unique_ptr<HidDevice> device_;  // the device handle; null = no head
    Report inputReport_{};               // byte 0 report id, 1..64 payload of the last reply

private:
    mutable std::mutex pathMutex_;  // lets other threads ask about the head without waiting on I/O
    std::string headPath_;
};

}  // namespace headlink
