// A head whose every reply is fuzz data, driven through identification and loading, one
// measurement cycle, a judging pass and one repaint into an image.
#include <QImage>
#include <cstdint>
#include <cstring>
#include <memory>

#include "display/bar_painter.h"
#include "display/frame_data.h"
#include "offscreen_app.h"
#include "engine/null_station_ui.h"
#include "engine/station_engine.h"
#include "link/clock.h"
#include "link/head_constants.h"

namespace {

// Replies come from the fuzz data, 64 bytes at a time; once it is used up the head is silent.
class FuzzDevice final : public headlink::HidDevice {
public:
    FuzzDevice(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool GetAttributes(std::uint16_t& vid, std::uint16_t& pid) override {
        vid = headlink::kHeadVendorId;
        pid = headlink::kHeadProductId;
        return true;
    }
    std::optional<std::u16string> ManufacturerString() override { return Utf16(headlink::kHeadManufacturer); }
    std::optional<std::u16string> ProductString() override { return Utf16(headlink::kHeadProduct); }
    bool Write(const headlink::Report&) override { return true; }
    headlink::ReadStatus Read(headlink::Report& report, std::chrono::milliseconds) override {
        if (offset_ >= size_) return headlink::ReadStatus::Timeout;
        report.fill(0);
        const std::size_t n = std::min<std::size_t>(64, size_ - offset_);
        std::memcpy(report.data() + 1, data_ + offset_, n);
        offset_ += n;
        return headlink::ReadStatus::Ok;
    }

private:
    static std::u16string Utf16(const char* s) { return std::u16string(s, s + std::strlen(s)); }
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

class FuzzTransport final : public headlink::HidTransport {
public:
    FuzzTransport(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::vector<std::string> Enumerate() override { return {"/fuzz/hidraw0"}; }
    std::unique_ptr<headlink::HidDevice> Open(const std::string&) override {
        return std::make_unique<FuzzDevice>(data_, size_);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EnsureOffscreenApp();

    auto transport = std::make_shared<FuzzTransport>(data, size);
    headlink::CUSBChannel link(transport, std::make_shared<headlink::ScaledClock>(0.0));
    link.SetReadTimeout(std::chrono::milliseconds(0));
    engine::StationState state;
    engine::NullStationUi ui;
    engine::StationEngine engine(link, state, ui);
    if (link.ConnectHead()) return 0;
    engine.Identify();
    engine.RunCycle();

    display::FrameData frame;
    display::HitInput hit{640, 480, 100, 100};
    display::PrepareFrame(state, frame, &hit);
    static display::BarPainter painter;
    QImage image;
    painter.Render(frame, 640, 480, image);
    return 0;
}
