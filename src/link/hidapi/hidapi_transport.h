#pragma once
// The real HID transport over hidapi (hidraw backend on Linux).
#include "link/transport.h"

namespace headlink {

class HidapiTransport final : public HidTransport {
public:
    HidapiTransport();   // initialises hidapi
    ~HidapiTransport() override;  // releases hidapi

    std::vector<std::string> Enumerate() override;
    std::unique_ptr<HidDevice> Open(const std::string& path) override;

    // Whether the last Open failed for lack of permission on the device node.
    bool LastOpenDenied() const { return lastOpenDenied_; }

private:
    bool lastOpenDenied_ = false;
};

}  // namespace headlink
