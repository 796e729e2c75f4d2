#include "link/hid_discovery.h"

#include <algorithm>
#include <cstring>

#include "link/head_constants.h"
#include "link/utf.h"

namespace headlink {

// Stops at the first zero unit; for example, the units 0x41, 0x4E2D, 0 become "A?".
std::string NarrowUtf16(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) {
        if (unit == 0) break;
        out.push_back(unit < 256 ? static_cast<char>(unit) : '?');
    }
    return out;
}

namespace {
enum class StringMatch { Match, Differs, Unreadable };

// find returns npos when there is no zero, and min then keeps the whole string.
std::u16string UpToZero(const std::u16string& text) {
    return text.substr(0, std::min(text.find(u'\0'), text.size()));
}

StringMatch CompareString(const std::optional<std::u16string>& read, const char* wanted) {
    if (!read) return StringMatch::Unreadable;
    return UpToZero(*read) == Utf8ToUtf16(wanted) ? StringMatch::Match : StringMatch::Differs;
}
}  // namespace

namespace {
// FindHidDevice with the manufacturer compared only when `compareManufacturer` is set.
Discovery Find(HidTransport& transport, std::uint16_t vendorId, std::uint16_t productId,
               const char* manufacturer, const char* product, bool compareManufacturer) {
    // Find backs both public functions. It skips interfaces whose enumerated ids differ, opens the
    // rest and checks their ids. When texts are given, it also compares the product string and,
    // optionally, the manufacturer string. The first full match is returned open; otherwise result
    // and otherManufacturer describe the near misses.
    Discovery found;
    int result = kNotFound;
    for (const HidInterface& present : transport.EnumerateInterfaces()) {
        // Only the interfaces that may be the device are opened (not every keyboard).
        if (present.idsKnown && (present.vendorId != vendorId || present.productId != productId))
            continue;
        const std::string& path = present.path;
        std::unique_ptr<HidDevice> device = transport.Open(path);
        if (!device) continue;
        std::uint16_t vid = 0, pid = 0;
        if (!device->GetAttributes(vid, pid) || vid != vendorId || pid != productId) continue;
        // Reset for each device whose ids match, so kStringsUnreadable reflects only the last such
        // device.
        result = kNotFound;
        // With either text missing, the first device whose ids match is accepted without reading
        // strings.
        if (manufacturer == nullptr || product == nullptr) {
            found.handle = std::move(device);
            found.path = path;
            break;
        }
        const std::optional<std::u16string> reported = device->ManufacturerString();
        const StringMatch productMatch = CompareString(device->ProductString(), product);
        if (compareManufacturer) {
            const StringMatch m = CompareString(reported, manufacturer);
            if (m == StringMatch::Unreadable) result = kStringsUnreadable;
            // Recorded only when the product matched; a later near miss overwrites it.
            if (m == StringMatch::Differs && productMatch == StringMatch::Match)
                found.otherManufacturer = Utf16ToUtf8(*reported);
            if (m != StringMatch::Match) continue;
        }
        if (productMatch == StringMatch::Unreadable) result = kStringsUnreadable;
        if (productMatch != StringMatch::Match) continue;
        found.handle = std::move(device);
        found.path = path;
        found.manufacturer = reported ? Utf16ToUtf8(*reported) : std::string();
        // Cleared on a full match, since an earlier device's manufacturer no longer describes a
        // near miss.
        found.otherManufacturer.clear();
        break;
    }
    found.result = found.handle ? kFound : result;
    return found;
}
}  // namespace

Discovery FindHidDevice(HidTransport& transport, std::uint16_t vendorId, std::uint16_t productId,
                        const char* manufacturer, const char* product) {
    return Find(transport, vendorId, productId, manufacturer, product, true);
}

Discovery FindHead(HidTransport& transport, const std::string& manufacturer) {
    // An empty manufacturer only turns off that comparison. c_str still gives a non-null pointer,
    // so the product string is still compared.
    return Find(transport, kHeadVendorId, kHeadProductId, manufacturer.c_str(), kHeadProduct,
                !manufacturer.empty());
}

}  // namespace headlink
