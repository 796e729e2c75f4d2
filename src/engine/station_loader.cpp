// Loading the whole station from the head into the station state.
#include "engine/engine_texts.h"
#include "engine/station_engine.h"

namespace engine {

using headlink::UnitArray;

namespace {
template <typename T>
void CopyInto(std::array<T, kMaxChannels>& dst, const std::array<T, kMaxChannels>& src, int count) {
    CopyChannels(dst, std::span<const T>(src), count);
}
}  // namespace

void StationEngine::LoadStation() {
    link_.ReadConfigRecord();
    link_.ReadUnitTable();
    const headlink::ConfigRecord config = link_.Config();
    const headlink::UnitTable table = link_.UnitTableMirror();
    const int R = config.EXPANDBOARDROW;
    const int C = config.EXPANDBOARDCOL;
    ui_.SetProgressRange(0, (R * C) & 0xFFFF);
    ui_.SetProgressPosition(0);

    if (!LayoutAccepted(R, C)) {
        // More than the station holds: say so and light the fail lamp; nothing is loaded.
        ui_.SetTitle(texts::kLayoutRefused);
        link_.IoStep(headlink::IoRecord::kFailLamp, 1);
    } else {
        state_.Locked([&](StationData& d) { d.SetGrid(R, C); });
        for (int r = 0; r < R; ++r) {
            for (int c = 0; c < C; ++c) {
                const int n = r * C + c;
                const headlink::UnitTableEntry& entry = table.entries[n];
                const int count = entry.Count();

                std::array<std::uint8_t, 128> bytes{};
                link_.ReadUnitArray(UnitArray::REFERENCE, n, bytes);
                const auto reference = headlink::DecodeU16Array(bytes);
                link_.ReadUnitArray(UnitArray::THRESHOLD_HIGH, n, bytes);
                const auto high = headlink::DecodeU16Array(bytes);
                link_.ReadUnitArray(UnitArray::THRESHOLD_LOW, n, bytes);
                const auto low = headlink::DecodeU16Array(bytes);
                ChannelBytes mask{};
                link_.ReadUnitArea(n, headlink::kMaskOffset, mask);

                ChannelBytes order = IdentityOrder();
                {
                    std::lock_guard seq(link_.SequenceLock());
                    link_.ReadUnitParameterRecord(n);
                    if (link_.UnitParameters().ORDERENABLE())
                        link_.ReadUnitArea(n, headlink::kChannelOrderOffset, order);
                }
                link_.ReadUnitParameterRecord(n);
                const headlink::UnitParameterRecord params = link_.UnitParameters();

                state_.Locked([&](StationData& d) {
                    UnitChannelRecord& rec = *d.Record(c, r);  // held: the layout was accepted
                    rec.channelCount = static_cast<std::uint8_t>(count);
                    rec.freshReadings = false;  // new limits: wait for readings taken under them
                    CopyInto(rec.REFERENCE, reference, count);
                    CopyInto(rec.THRESHOLD_HIGH, high, count);
                    CopyInto(rec.THRESHOLD_LOW, low, count);
                    CopyInto(rec.MASK, mask, count);
                    CopyInto(rec.CHANNELORDER, order, count);
                    rec.VIEWDATARANGE_MAX = params.VIEWDATARANGE_MAX;
                    rec.VIEWDATARANGE_MIN = params.VIEWDATARANGE_MIN;
                    rec.PEARSONEN = params.PEARSONEN() ? 1 : 0;
                    rec.PEARSONTHRES = params.PEARSONTHRES;
                    UnitSettings& s = *d.Settings(n);
                    s.USERGAIN = params.USERGAIN;
                    s.CURRENT = params.CURRENT;
                    s.DISCHARGETIME = params.DISCHARGETIME;
                    s.DELAYTIME = params.DELAYTIME;
                });
                ui_.RequestRepaint();

                std::uint16_t version = 0;
                link_.QueryUnitFirmware(headlink::SelectAddress(config, entry), entry.OutputMask(),
                                        version);
                state_.Locked([&](StationData& d) { d.unitFirmware[n] = version; });
                ui_.StepProgress();
            }
        }
    }

    link_.ReadUnitTable();
    const std::uint8_t guioverd = link_.Config().GUIOVERD;
    state_.Locked([&](StationData& d) { d.display.excessIndication = guioverd; });
    if (ui_.ExpandDialogOpen()) ui_.RefreshExpandDialog();
}

}  // namespace engine
