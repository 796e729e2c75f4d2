/*
 * Implements HidTransport and HidDevice on hidapi. The transport's constructor and destructor
 * bracket hidapi's library state. EnumerateInterfaces remembers each path's ids, so that a later
 * failed Open can tell whether the path was the head and whether access was denied. HidapiDevice
 * owns one hid_device, which it closes in its destructor. It converts hidapi's wide strings and
 * bare payloads into the UTF-16 strings and 65-byte reports the link uses.
 */
#include "link/hidapi/hidapi_transport.h"

#include <hidapi/hidapi.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/head_constants.h"

namespace headlink {
namespace {

// hidapi hands out wchar_t strings (UTF-32 on Linux); the link compares UTF-16.
std::u16string ToUtf16(const wchar_t* text) {
    std::u16string out;
    for (; *text; ++text) {
        const auto c = static_cast<std::uint32_t>(*text);
        // Code points above U+FFFF become a surrogate pair. For U+1F600, v = 0xF600, giving 0xD800
        // + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            const std::uint32_t v = c - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

class HidapiDevice final : public HidDevice {
public:
    explicit HidapiDevice(hid_device* device) : device_(device) {}
    ~HidapiDevice() override { hid_close(device_); }

    bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) override {
        hid_device_info* info = hid_get_device_info(device_);
        if (!info) return false;
        vendorId = info->vendor_id;
        productId = info->product_id;
        return true;
    }

    std::optional<std::u16string> ManufacturerString() override {
        wchar_t buffer[256] = {};
        // Passing 255 leaves the last element of the zeroed buffer as a terminator for ToUtf16. A
        // non-zero return means the string could not be read.
        if (hid_get_manufacturer_string(device_, buffer, 255) != 0) return std::nullopt;
        return ToUtf16(buffer);
    }

    std::optional<std::u16string> ProductString() override {
        wchar_t buffer[256] = {};
        if (hid_get_product_string(device_, buffer, 255) != 0) return std::nullopt;
        return ToUtf16(buffer);
    }

    bool Write(const Report& report) override {
        // Byte 0 is the report id; hidapi sends it as the report number.
        return hid_write(device_, report.data(), report.size()) == static_cast<int>(report.size());
    }

    ReadStatus Read(Report& report, std::chrono::milliseconds timeout) override {
        // The head uses no report ids, so hidapi delivers the 64 payload bytes alone.
        Payload payload{};
        // A negative return is an error, and zero means nothing arrived within the timeout.
        const int n = hid_read_timeout(device_, payload.data(), payload.size(),
                                       static_cast<int>(timeout.count()));
        if (n < 0) return ReadStatus::Failed;
        if (n == 0) return ReadStatus::Timeout;
        // Cleared first so that bytes past a short read stay zero. The payload goes from byte 1
        // because byte 0 is the report id.
        report.fill(0);
        std::memcpy(report.data() + 1, payload.data(), static_cast<std::size_t>(n));
        // Every reply of the head fills the whole payload: a shorter one is not a reply.
        return n == static_cast<int>(payload.size()) ? ReadStatus::Ok : ReadStatus::Malformed;
    }

private:
    hid_device* device_;
};

}  // namespace

HidapiTransport::HidapiTransport() { hid_init(); }
HidapiTransport::~HidapiTransport() { hid_exit(); }

std::vector<std::string> HidapiTransport::Enumerate() {
    std::vector<std::string> paths;
    for (HidInterface& i : EnumerateInterfaces()) paths.push_back(std::move(i.path));
    return paths;
}

std::vector<HidInterface> HidapiTransport::EnumerateInterfaces() {
    std::vector<HidInterface> interfaces;
    // Each enumeration starts a fresh id map and clears the denial flag, which is the window
    // HeadDeniedSinceEnumerate reports on.
    ids_.clear();
    headDenied_ = false;
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* d = list; d; d = d->next)
        if (d->path) {
            // idsKnown is true here, so FindHidDevice skips non-matching interfaces without
            // opening them.
            interfaces.push_back({d->path, d->vendor_id, d->product_id, true});
            ids_[d->path] = {d->vendor_id, d->product_id};
        }
    hid_free_enumeration(list);
    return interfaces;
}

std::unique_ptr<HidDevice> HidapiTransport::Open(const std::string& path) {
    hid_device* device = hid_open_path(path.c_str());
    if (!device) {
        const auto it = ids_.find(path);
        const bool head = it != ids_.end() && it->second == std::pair{kHeadVendorId, kHeadProductId};
        // The flag is set only when the path exists but lacks read or write permission, and its
        // last enumerated ids are the head's. Any other failure just returns null.
        const bool denied = ::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), R_OK | W_OK) != 0;
        if (head && denied) headDenied_ = true;
        return nullptr;
    }
    return std::make_unique<HidapiDevice>(device);
}

}  // namespace headlink
