// Loading the whole station from the head into the station state.
#include <cstdio>

#include "engine/engine_texts.h"
#include "engine/station_engine.h"

namespace engine {

using headlink::UnitArray;

namespace {
// Wraps a whole decoded array as a span so that only the first `count` slots of the record are
// overwritten; slots above `count` keep what they held.
template <typename T>
void CopyInto(std::array<T, kMaxChannels>& dst, const std::array<T, kMaxChannels>& src, int count) {
    CopyChannels(dst, std::span<const T>(src), count);
}

std::string UnitTrouble(bool english, int row, int col) {
    char text[160];
    std::snprintf(text, sizeof text, english ? texts::kUnitNotLoadedEn : texts::kUnitNotLoadedZh,
                  row, col);  // counted from 0, as the context menu's "Row 0 Col 1" counts
    return text;
}
}  // namespace

// Reads the config record and the unit table, then marks every position pending and loads the
// units row by row. Each unit gets up to kUnitLoadAttempts tries. The first unit that fails all of
// them ends the load, and every unit after it stays pending.
bool StationEngine::LoadStation(std::string* trouble) {
    if (!link_.ReadConfigRecord() || !link_.ReadUnitTable()) return false;
    const headlink::ConfigRecord config = link_.Config();
    const headlink::UnitTable table = link_.UnitTableMirror();
    const int R = config.EXPANDBOARDROW;
    const int C = config.EXPANDBOARDCOL;
    // The mask keeps the range within 16 bits. An accepted layout never exceeds 64, so the mask
    // matters only for a refused one: R = -1, C = 5 gives -5 & 0xFFFF = 65531.
    ui_.SetProgressRange(0, (R * C) & 0xFFFF);
    ui_.SetProgressPosition(0);
    ui_.SetProgressText(config.English() ? texts::kLoadingUnitsEn : texts::kLoadingUnitsZh);

    // A refused layout loads no unit, yet it still goes on to reread the unit table and returns
    // true, unless the lamp step fails.
    if (!LayoutAccepted(R, C)) {
        // More than the station holds: say so and light the fail lamp; nothing is loaded.
        ui_.SetTitle(texts::kLayoutRefused);
        if (!link_.IoStep(headlink::IoRecord::kFailLamp, 1)) return false;
    } else {
        // SetGrid and the pending flags are set under one lock, so a snapshot never shows the new
        // grid with positions not yet marked pending.
        state_.Locked([&](StationData& d) {
            d.SetGrid(R, C);
            for (int r = 0; r < R; ++r)
                for (int c = 0; c < C; ++c) d.Record(c, r)->setupPending = true;
        });
        for (int r = 0; r < R; ++r) {
            for (int c = 0; c < C; ++c) {
                // A lost reply costs this unit's reads again, not the whole bring-up.
                bool loaded = false;
                // Each attempt repeats every read of the unit. LoadUnit files nothing on failure,
                // so a retry starts from the same state.
                for (int attempt = 0; attempt < kUnitLoadAttempts && !loaded; ++attempt)
                    loaded = LoadUnit(r, c, config, table);
                if (loaded) {
                    ui_.StepProgress();
                    continue;
                }
                // Nothing half: the unit keeps no limits of an earlier load either.
                state_.Locked([&](StationData& d) {
                    *d.Record(c, r) = UnitChannelRecord{};
                    d.Record(c, r)->setupPending = true;
                });
                ui_.RequestRepaint();
                if (trouble) *trouble = UnitTrouble(config.English(), r, c);
                // Units after this one are not tried; they keep the pending mark set before the
                // loop.
                return false;
            }
        }
    }

    if (!link_.ReadUnitTable()) return false;
    // GUIOVERD is taken from the link's config as it stands after this read, not from the copy
    // made at the start.
    const std::uint8_t guioverd = link_.Config().GUIOVERD;
    state_.Locked([&](StationData& d) { d.display.excessIndication = guioverd; });
    if (ui_.ExpandDialogOpen()) ui_.RefreshExpandDialog();
    return true;
}

bool StationEngine::LoadUnit(int r, int c, const headlink::ConfigRecord& config,
                             const headlink::UnitTable& table) {
    // The unit number runs row by row. With 3 columns, r = 1 and c = 2 give n = 5, the same index
    // that unitSettings and unitFirmware use.
    const int n = r * config.EXPANDBOARDCOL + c;
    const headlink::UnitTableEntry& entry = table.entries[n];
    const int count = entry.Count();

    // Everything is read first and filed only when every read succeeded.
    std::array<std::uint8_t, 128> bytes{};
    // The three threshold and reference reads share one buffer. Each is decoded before the next
    // read overwrites it.
    if (!link_.ReadUnitArray(UnitArray::REFERENCE, n, bytes)) return false;
    const auto reference = headlink::DecodeU16Array(bytes);
    if (!link_.ReadUnitArray(UnitArray::THRESHOLD_HIGH, n, bytes)) return false;
    const auto high = headlink::DecodeU16Array(bytes);
    if (!link_.ReadUnitArray(UnitArray::THRESHOLD_LOW, n, bytes)) return false;
    const auto low = headlink::DecodeU16Array(bytes);
    ChannelBytes mask{};
    if (!link_.ReadUnitArea(n, headlink::kMaskOffset, mask)) return false;

    ChannelBytes order = IdentityOrder();
    {
        // Both exchanges run under one hold of the sequence lock, so no other exchange comes
        // between the parameter record and the order area it gates. With ORDERENABLE off, the
        // identity order is kept.
        std::lock_guard seq(link_.SequenceLock());
        if (!link_.ReadUnitParameterRecord(n)) return false;
        if (link_.UnitParameters().ORDERENABLE() &&
            !link_.ReadUnitArea(n, headlink::kChannelOrderOffset, order))
            return false;
    }
    // The parameters filed below come from this second read, not from the one inside the lock.
    if (!link_.ReadUnitParameterRecord(n)) return false;
    const headlink::UnitParameterRecord params = link_.UnitParameters();
    std::uint16_t version = 0;
    if (!link_.QueryUnitFirmware(headlink::SelectAddress(config, entry), entry.OutputMask(), version))
        return false;

    // Everything is filed under one lock, so a snapshot sees either the old set-up or the complete
    // new one, never a mix.
    state_.Locked([&](StationData& d) {
        UnitChannelRecord& rec = *d.Record(c, r);  // held: the layout was accepted
        rec.channelCount = static_cast<std::uint8_t>(count);
        rec.freshReadings = false;  // new limits: wait for readings taken under them
        rec.setupPending = false;
        CopyInto(rec.REFERENCE, reference, count);
        CopyInto(rec.THRESHOLD_HIGH, high, count);
        CopyInto(rec.THRESHOLD_LOW, low, count);
        CopyInto(rec.MASK, mask, count);
        CopyInto(rec.CHANNELORDER, order, count);
        rec.VIEWDATARANGE_MAX = params.VIEWDATARANGE_MAX;
        rec.VIEWDATARANGE_MIN = params.VIEWDATARANGE_MIN;
        rec.PEARSONEN = params.PEARSONEN() ? 1 : 0;
        rec.PEARSONTHRES = params.PEARSONTHRES;
        // n < R x C <= 64 because the layout was accepted, so Settings(n) is not null here.
        UnitSettings& s = *d.Settings(n);
        s.USERGAIN = params.USERGAIN;
        s.CURRENT = params.CURRENT;
        s.DISCHARGETIME = params.DISCHARGETIME;
        s.DELAYTIME = params.DELAYTIME;
        d.unitFirmware[n] = version;
    });
    ui_.RequestRepaint();
    return true;
}

}  // namespace engine
