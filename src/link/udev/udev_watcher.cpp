/*
 * Wraps a libudev netlink monitor filtered to hidraw nodes. Start opens it and keeps the handler,
 * an event loop polls Fd(), and Dispatch drains every waiting device into add or remove events.
 * Where the parent HID device still has them, those events carry the node path and the vendor and
 * product ids. Stop releases both udev objects and drops the handler, so Start can run again.
 */
#include "link/udev/udev_watcher.h"

#include <unistd.h>

#include <libudev.h>

#include <cstdio>
#include <cstring>

namespace headlink {

UdevWatcher::~UdevWatcher() { Stop(); }

bool UdevWatcher::Start(DeviceEventHandler handler) {
    // Calling Stop first means a second Start never leaks the earlier monitor or context.
    Stop();
    udev_ = udev_new();
    if (!udev_) return false;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        // Stop also releases the udev context when only a monitor step failed, leaving the watcher
        // not started.
        Stop();
        return false;
    }
    handler_ = std::move(handler);
    return true;
}

void UdevWatcher::Stop() {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
    monitor_ = nullptr;
    udev_ = nullptr;
    handler_ = nullptr;
}

bool UdevWatcher::DeliversEvents() const {
    // udevd's control socket exists exactly while the daemon that feeds the monitor runs.
    return monitor_ != nullptr && ::access("/run/udev/control", F_OK) == 0;
}

int UdevWatcher::Fd() const { return monitor_ ? udev_monitor_get_fd(monitor_) : -1; }

bool ParseHidId(const char* hidId, std::uint16_t& vendorId, std::uint16_t& productId) {
    unsigned bus = 0, vid = 0, pid = 0;
    // The bus field is read and dropped. The casts keep only the low 16 bits of each id.
    if (!hidId || std::sscanf(hidId, "%x:%x:%x", &bus, &vid, &pid) != 3) return false;
    vendorId = static_cast<std::uint16_t>(vid);
    productId = static_cast<std::uint16_t>(pid);
    return true;
}

int UdevWatcher::Dispatch() {
    int delivered = 0;
    while (monitor_) {
        udev_device* device = udev_monitor_receive_device(monitor_);  // non-blocking socket
        // A null device ends the drain, whether nothing more is waiting or the receive failed.
        if (!device) break;
        const char* action = udev_device_get_action(device);
        DeviceEvent event;
        const bool arrival = action && std::strcmp(action, "add") == 0;
        const bool removal = action && std::strcmp(action, "remove") == 0;
        // Other actions are consumed without reaching the handler and are not counted.
        if (arrival || removal) {
            event.kind = arrival ? DeviceEvent::Kind::Arrival : DeviceEvent::Kind::Removal;
            if (const char* node = udev_device_get_devnode(device)) event.path = node;
            // The ids live on the parent HID device; after a removal they may be gone.
            if (udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr))
                ParseHidId(udev_device_get_property_value(hid, "HID_ID"), event.vendorId, event.productId);
            if (handler_) handler_(event);
            ++delivered;
        }
        udev_device_unref(device);
    }
    return delivered;
}

}  // namespace headlink
