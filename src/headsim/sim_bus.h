#pragma once
// A simulated machine's HID bus: heads and foreign devices that can be plugged and pulled,
// seen through the same transport and watcher interfaces as the real ones.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "headsim/sim_head.h"
#include "link/device_watcher.h"
#include "link/transport.h"

namespace headsim {

struct ForeignDevice {
    std::uint16_t vendorId = 0x046D;
    std::uint16_t productId = 0xC31C;
    std::optional<std::u16string> manufacturer = u"Generic";  // nullopt: unreadable
    std::optional<std::u16string> product = u"USB Keyboard";
    bool openable = true;
};

class SimBus : public headlink::HidTransport, public headlink::DeviceWatcher {
public:
    SimBus();
    ~SimBus() override;  // stops the event thread

    // Adds a device, plugged in, at the end of the enumeration order; returns its id.
    // Adding raises no event (the device was there before anyone watched).
    int AddHead(std::shared_ptr<SimHead> head);
    int AddForeign(const ForeignDevice& device);

    // Pulls a device out / plugs it back (a new path each time), raising Removal / Arrival.
    void Unplug(int id);
    void Plug(int id);
    // How long a head stays away after CMD_RESTART before it comes back.
    void SetRestartDelay(std::chrono::milliseconds delay);
    // Current path of a device ("" while unplugged).
    std::string PathOf(int id) const;
    // Blocks until every event raised so far, and every replug already due, has been delivered
    // (returns at once when called from the event handler itself).
    void WaitForEvents();

    // headlink::HidTransport
    std::vector<std::string> Enumerate() override;
    std::vector<headlink::HidInterface> EnumerateInterfaces() override;
    // Interfaces opened so far (discovery should open only the head's).
    int OpenCount() const;
    std::unique_ptr<headlink::HidDevice> Open(const std::string& path) override;
    // A foreign device with the head's ids that cannot be opened stands for a head this user
    // may not open.
    bool HeadDeniedSinceEnumerate() const override;

    // headlink::DeviceWatcher: events are delivered in order on the bus's own event thread.
    bool Start(headlink::DeviceEventHandler handler) override;
    void Stop() override;
    bool DeliversEvents() const override;
    // Off: the bus raises no device events (a machine without the device daemon): Start()
    // still succeeds, but DeliversEvents() says nothing will come.
    void SetDeviceEvents(bool on);

private:
    struct Core;  // the bus state, shared with open handles and the heads' restart handlers
    class HeadHandle;
    class ForeignHandle;
    std::shared_ptr<Core> core_;
    std::thread worker_;  // replugs after a restart and event delivery
};

}  // namespace headsim
