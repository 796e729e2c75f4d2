#include "link/hid_discovery.h"

#include <cstring>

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

Discovery FindHidDevice(HidTransport& transport, std::uint16_t vendorId, std::uint16_t productId,
                        const char* manufacturer, const char* product) {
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
        StringMatch m = CompareString(device->ManufacturerString(), manufacturer);
        if (m == StringMatch::Unreadable) result = kStringsUnreadable;
        if (m != StringMatch::Match) continue;
        m = CompareString(device->ProductString(), product);
        if (m == StringMatch::Unreadable) result = kStringsUnreadable;
        if (m != StringMatch::Match) continue;
        found.handle = std::move(device);
        found.path = path;
        break;
    }
    found.result = found.handle ? kFound : result;
    return found;
}

}  // namespace headlink
