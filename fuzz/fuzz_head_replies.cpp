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
#include "link/protocol.h"

namespace {

// Replies come from the fuzz data, 64 bytes at a time, as many as the command just written
// asks for (nothing waits between commands); once the data is used up the head is silent.
class FuzzDevice final : public headlink::HidDevice {
public:
    FuzzDevice(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool GetAttributes(std::uint16_t& vid, std::uint16_t& pid) override {
        vid = headlink::kHeadVendorId;
        pid = headlink::kHeadProductId;
        return true;
    }
    std::optional<std::u16string> ManufacturerString() override { return Utf16("Fuzz"); }
    std::optional<std::u16string> ProductString() override { return Utf16(headlink::kHeadProduct); }
    bool Write(const headlink::Report& r) override {
        if (r[1] == 0xAA && r[2] == 0x55) due_ = RepliesOf(r);
        return true;
    }
    headlink::ReadStatus Read(headlink::Report& report, std::chrono::milliseconds) override {
        if (offset_ >= size_ || due_ == 0) return headlink::ReadStatus::Timeout;
        --due_;
        report.fill(0);
        const std::size_t n = std::min<std::size_t>(64, size_ - offset_);
        std::memcpy(report.data() + 1, data_ + offset_, n);
        offset_ += n;
        return headlink::ReadStatus::Ok;
    }

private:
    static int RepliesOf(const headlink::Report& r) {
        switch (r[3]) {
            case headlink::CMD_UNIT_RECEIVE: return 2;
            case headlink::CMD_READ_RAW: return headlink::RawReplyCount(r[5]);
            case headlink::CMD_UNIT_SEND: case headlink::CMD_PROBE_STATE: case headlink::CMD_READ_BLOCK:
            case headlink::CMD_READ_MEM: case headlink::CMD_READ_IO: case headlink::CMD_WRITE_IO:
            case headlink::CMD_READ_FWINFO: return 1;
            default: return 0;
        }
    }
    static std::u16string Utf16(const char* s) { return std::u16string(s, s + std::strlen(s)); }
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
    int due_ = 0;  // replies the last command may still get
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
