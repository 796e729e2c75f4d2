#pragma once
// Arrival and removal of hidraw nodes from a libudev monitor. It runs no thread: an event
// loop watches Fd() and calls Dispatch() when it becomes readable.
#include "link/device_watcher.h"

struct udev;
struct udev_monitor;

namespace headlink {

class UdevWatcher final : public DeviceWatcher {
public:
    UdevWatcher() = default;
    ~UdevWatcher() override;

    // Opens the monitor; false when udev is not available.
    bool Start(DeviceEventHandler handler) override;
    void Stop() override;
    // Only while udevd runs: without it the monitor starts but no event ever comes.
    bool DeliversEvents() const override;

    // The monitor's file descriptor (-1 when not started).
    int Fd() const;
    int PollFd() const override { return Fd(); }
    // Delivers every pending event to the handler; returns how many were delivered.
    int Dispatch() override;

private:
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    DeviceEventHandler handler_;
};

// Parses a HID_ID property ("0003:000004B4:0000E006") into vendor and product id.
bool ParseHidId(const char* hidId, std::uint16_t& vendorId, std::uint16_t& productId);

}  // namespace headlink
