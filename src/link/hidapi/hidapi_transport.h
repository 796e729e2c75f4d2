#pragma once
// The real HID transport over hidapi (hidraw backend on Linux).
#include <cstdint>
#include <map>
#include <utility>

#include "link/transport.h"

namespace headlink {

class HidapiTransport final : public HidTransport {
public:
    HidapiTransport();   // initialises hidapi
    ~HidapiTransport() override;  // releases hidapi

    std::vector<std::string> Enumerate() override;
    std::vector<HidInterface> EnumerateInterfaces() override;
    std::unique_ptr<HidDevice> Open(const std::string& path) override;

    bool HeadDeniedSinceEnumerate() const override { return headDenied_; }

private:
    std::map<std::string, std::pair<std::uint16_t, std::uint16_t>> ids_;  // by path, from Enumerate
    bool headDenied_ = false;
};

}  // namespace headlink
