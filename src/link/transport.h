#pragma once
// What discovery and the report exchange need from the platform's HID layer.
// The real implementation is over hidapi (hidapi/), the simulated head is another.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/report.h"

namespace headlink {

// Ok: a whole input report. Timeout: nothing came in time. Failed: the device is gone.
// Malformed: a report came but not a whole one (wrong length); it is consumed and useless.
enum class ReadStatus { Ok, Timeout, Failed, Malformed };

// One open HID interface. Every call may come from any thread; the link serialises them.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    // Vendor and product id of the interface; false when they cannot be read.
    virtual bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) = 0;
    // Manufacturer string as UTF-16; nullopt when it cannot be read.
    virtual std::optional<std::u16string> ManufacturerString() = 0;
    // Product string as UTF-16; nullopt when it cannot be read.
    virtual std::optional<std::u16string> ProductString() = 0;
    // Writes one 65-byte output report; true when the whole report went out.
    virtual bool Write(const Report& report) = 0;
    // Reads one 65-byte input report (byte 0 = report id) within the time-out; a time-out of
    // 0 only takes a report that is already waiting. On Timeout or Failed the report is left
    // untouched; on Malformed it holds whatever came.
    virtual ReadStatus Read(Report& report, std::chrono::milliseconds timeout) = 0;
};

// One HID interface as the enumeration lists it.
struct HidInterface {
    std::string path;
    std::uint16_t vendorId = 0, productId = 0;
    bool idsKnown = false;  // false: only opening the interface tells its ids
};

// The machine's HID interfaces.
class HidTransport {
public:
    virtual ~HidTransport() = default;
    // Paths of the HID interfaces present now, in enumeration order.
    virtual std::vector<std::string> Enumerate() = 0;
    // The same interfaces with the ids the enumeration carries, so only a head's interfaces
    // need to be opened. The default knows the paths only.
    virtual std::vector<HidInterface> EnumerateInterfaces() {
        std::vector<HidInterface> out;
        for (std::string& path : Enumerate()) out.push_back({std::move(path), 0, 0, false});
        return out;
    }
    // Opens one interface for reading and writing; nullptr when it cannot be opened.
    virtual std::unique_ptr<HidDevice> Open(const std::string& path) = 0;
    // Whether, since the last Enumerate(), an interface with the head's ids was refused for
    // lack of permission (so the operator can be told why the head is not found).
    virtual bool HeadDeniedSinceEnumerate() const { return false; }
};

}  // namespace headlink
