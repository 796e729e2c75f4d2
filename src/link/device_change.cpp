/*
 * Classifies device events for a link and acts only on those about the head: an arrival reconnects
 * and reads the config record, and a removal disconnects.
 */
#include "link/device_change.h"

#include <algorithm>

#include "link/head_constants.h"

namespace headlink {
namespace {

bool IsHeadArrival(const CUSBChannel& link, const DeviceEvent& e) {
    // With no head connected, any arrival is worth a try.
    if (!link.HasHead()) return true;
    if (e.vendorId == kHeadVendorId && e.productId == kHeadProductId) return true;
    return !e.path.empty() && e.path == link.HeadPath();
}

bool IsHeadRemoval(CUSBChannel& link, const DeviceEvent& e) {
    if (!link.HasHead()) return false;
    const std::string head = link.HeadPath();
    if (!e.path.empty()) return e.path == head;
    // A removal that names no path is judged by whether the head's path is still enumerated.
    const auto present = link.Transport().Enumerate();
    return std::find(present.begin(), present.end(), head) == present.end();
}

}  // namespace

DeviceChange HandleDeviceChange(CUSBChannel& link, const DeviceEvent& event) {
    if (event.kind == DeviceEvent::Kind::Arrival) {
        if (!IsHeadArrival(link, event)) return DeviceChange::Ignored;
        // A true result from ConnectHead is read as no head found, and the config record is then
        // not read.
        if (link.ConnectHead()) return DeviceChange::HeadNotFound;
        link.ReadConfigRecord();
        return DeviceChange::HeadArrived;
    }
    if (!IsHeadRemoval(link, event)) return DeviceChange::Ignored;
    link.DisconnectHead();
    return DeviceChange::HeadRemoved;
}

}  // namespace headlink
