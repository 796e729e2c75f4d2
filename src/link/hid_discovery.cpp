#include "link/hid_discovery.h"

#include <cstring>

#include "link/head_constants.h"

namespace headlink {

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

StringMatch CompareString(const std::optional<std::u16string>& read, const char* wanted) {
    if (!read) return StringMatch::Unreadable;
    return std::strcmp(NarrowUtf16(*read).c_str(), wanted) == 0 ? StringMatch::Match
                                                                : StringMatch::Differs;
}
}  // namespace

namespace {
// FindHidDevice with the manufacturer compared only when `compareManufacturer` is set.
Discovery Find(HidTransport& transport, std::uint16_t vendorId, std::uint16_t productId,
               const char* manufacturer, const char* product, bool compareManufacturer) {
    Discovery found;
    int result = kNotFound;
    for (const std::string& path : transport.Enumerate()) {
        std::unique_ptr<HidDevice> device = transport.Open(path);
        if (!device) continue;
        std::uint16_t vid = 0, pid = 0;
        if (!device->GetAttributes(vid, pid) || vid != vendorId || pid != productId) continue;
        result = kNotFound;
        if (manufacturer == nullptr || product == nullptr) {
            found.handle = std::move(device);
            found.path = path;
            break;
        }
        const std::optional<std::u16string> reported = device->ManufacturerString();
        if (compareManufacturer) {
            const StringMatch m = CompareString(reported, manufacturer);
            if (m == StringMatch::Unreadable) result = kStringsUnreadable;
            if (m != StringMatch::Match) continue;
        }
        const StringMatch m = CompareString(device->ProductString(), product);
        if (m == StringMatch::Unreadable) result = kStringsUnreadable;
        if (m != StringMatch::Match) continue;
        found.handle = std::move(device);
        found.path = path;
        found.manufacturer = reported ? NarrowUtf16(*reported) : std::string();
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
    return Find(transport, kHeadVendorId, kHeadProductId, manufacturer.c_str(), kHeadProduct,
                !manufacturer.empty());
}

}  // namespace headlink
