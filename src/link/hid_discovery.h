#pragma once
// Finding the test head among the machine's HID interfaces.
#include <cstdint>
#include <memory>
#include <string>

#include "link/transport.h"

namespace headlink {

enum DiscoveryResult : int {
    kFound = 0,
    kStringsUnreadable = 2,  // the last vendor/product match had an unreadable string
    kNotFound = 3,
};

struct Discovery {
    int result = kNotFound;
    std::unique_ptr<HidDevice> handle;  // open when result is kFound
    std::string path;                   // the path it was opened by
    std::string manufacturer;           // the manufacturer string it reported (UTF-8)
    // Not found: the manufacturer (UTF-8) of a device that matched in all but that string.
    std::string otherManufacturer;
};

// Narrows a UTF-16 text up to its first zero: units below 256 become that byte, others '?'.
std::string NarrowUtf16(const std::u16string& text);

// Walks the present interfaces in order and returns the first whose ids match and, when the
// texts are given (non-null, UTF-8), whose manufacturer and product strings equal them (as
// Unicode, up to the first zero). Interfaces whose enumerated ids differ are never opened.
Discovery FindHidDevice(HidTransport& transport, std::uint16_t vendorId, std::uint16_t productId,
                        const char* manufacturer, const char* product);

// The test head: its vendor and product ids and product string, and, when `manufacturer` is
// not empty, that manufacturer string too; an empty one accepts whatever the head reports.
Discovery FindHead(HidTransport& transport, const std::string& manufacturer);

}  // namespace headlink
