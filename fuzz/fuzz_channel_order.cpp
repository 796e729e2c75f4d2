// Any text typed as a unit's custom channel order: cut into fields as the settings dialog does,
// written into a unit's order, then judged and painted.
#include <QImage>
#include <cstdint>
#include <string_view>

#include "display/bar_painter.h"
#include "display/frame_data.h"
#include "offscreen_app.h"
#include "engine/station_state.h"
#include "settings/dialogs/baseline_math.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EnsureOffscreenApp();
    if (size < 1) return 0;

    const int count = data[0];  // the unit's CHANNELNUMBER, any byte
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<std::uint8_t> order = settings::dialogs::CutOrderText(text);
    (void)settings::dialogs::OrderText(order, count);

    engine::StationState state;
    state.Locked([&](engine::StationData& d) {
        d.SetGrid(1, 1);
        engine::UnitChannelRecord& r = *d.Record(0, 0);
        r.channelCount = static_cast<std::uint8_t>(count > 64 ? 64 : count);
        for (std::size_t i = 0; i < order.size() && i < r.CHANNELORDER.size(); ++i) r.CHANNELORDER[i] = order[i];
        r.PEARSONEN = 1;
        for (int c = 0; c < 64; ++c) r.readings[c] = static_cast<std::uint16_t>(c * 37);
    });
    display::FrameData frame;
    display::HitInput hit{320, 240, 50, 50};
    display::PrepareFrame(state, frame, &hit);
    static display::BarPainter painter;
    QImage image;
    painter.Render(frame, 320, 240, image);
    return 0;
}
