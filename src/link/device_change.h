#pragma once
// The device-change handling shared by every window that owns a link: decides from an
// arrival or removal event whether the head came or went, so that an unrelated HID device
// (a keyboard, a scanner) coming or going leaves a running station alone.
#include "link/device_watcher.h"
#include "link/usb_channel.h"

namespace headlink {

enum class DeviceChange {
    Ignored,       // not about the head: nothing to do
    HeadArrived,   // the head was found and its config record read: run the arrival reaction
    HeadNotFound,  // a reconnection was tried and found no head
    HeadRemoved,   // the connected head is gone: run the removal reaction
};

// Handles one event for `link`:
// - an arrival while no head is connected, or of a device with the head's ids (or the head's
//   own path), reconnects (ConnectHead, then ReadConfigRecord);
// - a removal counts only when it is the head's path, or when the event names no path and the
//   head's path is no longer present; the stale handle is then closed.
DeviceChange HandleDeviceChange(CUSBChannel& link, const DeviceEvent& event);

}  // namespace headlink
