#pragma once
// Arrival and removal notifications of HID interfaces.
#include <cstdint>
#include <functional>
#include <string>

namespace headlink {

struct DeviceEvent {
    enum class Kind { Arrival, Removal };
    Kind kind = Kind::Arrival;
    std::string path;            // the interface path as Enumerate() reports it; may be empty
    std::uint16_t vendorId = 0;  // 0 when the source does not know it
    std::uint16_t productId = 0;
};

using DeviceEventHandler = std::function<void(const DeviceEvent&)>;

// A source of device events. Start() returns false when the source cannot run; events are
// delivered on the source's own thread (or from Poll() for sources driven by an event loop).
class DeviceWatcher {
public:
    virtual ~DeviceWatcher() = default;
    virtual bool Start(DeviceEventHandler handler) = 0;
    virtual void Stop() = 0;
    // For sources an event loop drives: a descriptor that becomes readable when events are
    // pending (-1 for sources with a thread of their own), and the call that delivers them.
    virtual int PollFd() const { return -1; }
    virtual int Dispatch() { return 0; }
    // Whether, once started, events really come. A source can start and still hear nothing
    // (a device monitor without the daemon that feeds it): the station then looks for the
    // head itself.
    virtual bool DeliversEvents() const { return true; }
};

}  // namespace headlink
