// File > Load: a configuration file into the head and the display grid.
#include <array>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "engine/station_limits.h"
#include "fileio/fileio.h"
#include "link/protocol.h"
#include "settings/config/config_common.h"
#include "settings/config/config_texts.h"
#include "settings/ini/ini_file.h"

namespace settings {

using namespace configfile;
using headlink::ConfigRecord;
using headlink::UnitParameterRecord;

namespace {

// A unit-area array as the file gives it: taken only with exactly `count` elements (the unit's
// channel count clipped to 64, which is what a save writes); entries past them are 0.
template <typename T>
std::optional<std::array<T, 64>> UnitList(const IniFile& ini, const std::string& section,
                                          std::string_view key, std::size_t count) {
    // Parses the key's value into at most kMaxListElements numbers and refuses a list that fails
    // to parse or whose length differs from `count`. For example, with count 16 a list of 15
    // numbers gives nullopt, so the caller writes nothing and the head keeps that array. Each
    // number is cast through uint32 and then to T, so only its low bits remain: as a uint16, 70000
    // becomes 4464.
    const auto list = ParseNumberList(ini.Value(section, key), kMaxListElements);
    if (!list || list->size() != count) return std::nullopt;
    std::array<T, 64> values{};
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<T>(static_cast<std::uint32_t>((*list)[i]));
    return values;
}

// Whether the file holds any section a save writes; a file without one is some other file.
bool HasStationSections(const IniFile& ini) {
    // The four fixed sections are checked first, and finding any one of them settles the question.
    for (const char* section : {kGlobalSection, kParameterSection, kBarColorSection, kExpandBoardSection})
        if (ini.HasSection(section)) return true;
    // A file holding only unit sections still counts. Unit section names are matched without
    // regard to case by comparing an upper-cased copy against EXPANDBOARD_..._PARA.
    for (const std::string& name : ini.SectionNames()) {
        std::string upper = name;
        // The cast to unsigned char comes before toupper, because passing a negative char value to
        // toupper is undefined.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.starts_with("EXPANDBOARD_") && upper.ends_with("_PARA")) return true;
    }
    return false;
}

// Sets or clears one bit of `options` and leaves the others as they were. For example, options
// 0b0101 with bit 0b0010 on gives 0b0111, and with it off gives 0b0101.
void SetOption(ConfigRecord& c, std::uint8_t bit, bool on) {
    c.options = static_cast<std::uint8_t>(on ? (c.options | bit) : (c.options & ~bit));
}

void SetBarFlag(ConfigRecord& c, std::uint8_t bit, bool on) {
    c.barFlags = static_cast<std::uint8_t>(on ? (c.barFlags | bit) : (c.barFlags & ~bit));
}

// The field changes only when the key holds a colour that parses; a missing or bad value keeps the
// value read from the head.
void TakeColour(const IniFile& ini, std::string_view key, headlink::ColourValue& field) {
    if (const auto colour = ParseColour(ini.Value(kBarColorSection, key))) field = FromColour(*colour);
}

// Steps on the config record: its signalling options first, then the global parameters, bar
// colours and expand-board layout. False when a head exchange failed.
bool LoadConfigRecord(headlink::CUSBChannel& link, const IniFile& ini) {
    // One read-modify-write of the head's record: no other sequence writes it in between.
    std::lock_guard seq(link.SequenceLock());
    // Starts from a fresh read of the head's record, so any field this function does not set keeps
    // the head's value.
    if (!link.ReadConfigRecord()) return false;
    ConfigRecord c = link.Config();
    // Only the low 8 bits of the parsed number are kept.
    c.GUIOVERD = ParseNumberLow8(ini.Value(kGlobalSection, "GUIOVERD"));
    SetOption(c, ConfigRecord::BUZZERENABLE, ParseFlag(ini.Value(kGlobalSection, "BUZZERENABLE")));
    SetOption(c, ConfigRecord::BUZZERINVERT, ParseFlag(ini.Value(kGlobalSection, "BUZZERINVERT")));
    SetOption(c, ConfigRecord::LEDENABLE, ParseFlag(ini.Value(kGlobalSection, "LEDENABLE")));
    SetOption(c, ConfigRecord::LEDINVERT, ParseFlag(ini.Value(kGlobalSection, "LEDINVERT")));
    // The option bits are written and the record is read back before the second stage, so the
    // second stage edits what the head actually stored.
    link.SetConfig(c);
    if (!link.WriteConfigRecord() || !link.ReadConfigRecord()) return false;

    // The record is replaced by the read-back copy; edits made before the first write are not
    // carried over by hand.
    c = link.Config();
    // Each of these keeps the low 16 bits of the parsed number.
    c.ALLOWEDTHRES_HIGH = ParseNumberLow16(ini.Value(kParameterSection, "ALLOWEDTHRES_HIGH"));
    c.ALLOWEDTHRES_LOW = ParseNumberLow16(ini.Value(kParameterSection, "ALLOWEDTHRES_LOW"));
    c.VIEWDATARANGE_MAX = ParseNumberLow16(ini.Value(kParameterSection, "VIEWDATARANGE_MAX"));
    c.VIEWDATARANGE_MIN = ParseNumberLow16(ini.Value(kParameterSection, "VIEWDATARANGE_MIN"));
    c.PERCENTAGE = ParseNumberLow16(ini.Value(kParameterSection, "PERCENTAGE"));
    c.TYPE = ParseNumberLow8(ini.Value(kParameterSection, "TYPE"));

    SetBarFlag(c, ConfigRecord::ENABLEBAR, ParseFlag(ini.Value(kBarColorSection, "ENABLEBAR")));
    TakeColour(ini, "BAR", c.BAR);
    TakeColour(ini, "HIGH", c.HIGH);
    TakeColour(ini, "LOW", c.LOW);
    SetBarFlag(c, ConfigRecord::ENABLEOVER, ParseFlag(ini.Value(kBarColorSection, "ENABLEOVER")));
    TakeColour(ini, "OVER", c.OVER);
    SetBarFlag(c, ConfigRecord::ENABLEMASK, ParseFlag(ini.Value(kBarColorSection, "ENABLEMASK")));
    TakeColour(ini, "MASK", c.MASK);

    c.EXPANDBOARDNUM = ParseNumberLow8(ini.Value(kExpandBoardSection, "EXPANDBOARDNUM"));
    // The address list replaces the head's addresses only when it parses; otherwise the head's
    // addresses stay.
    if (const auto addresses = ParseAddressList(ini.Value(kExpandBoardSection, "EXPANDBOARDADDRESS")))
        c.EXPANDBOARDADDRESS = *addresses;
    c.EXPANDBOARDCOL = ParseNumberLow8(ini.Value(kExpandBoardSection, "EXPANDBOARDCOL"));
    c.EXPANDBOARDROW = ParseNumberLow8(ini.Value(kExpandBoardSection, "EXPANDBOARDROW"));
    // The second write's result is the function's result. A failure here leaves the option bits
    // already written.
    link.SetConfig(c);
    return link.WriteConfigRecord();
}

// The channel order and the ORDERENABLE bit of the head's parameter record, in one step.
bool WriteChannelOrder(headlink::CUSBChannel& link, unsigned unit,
                       const std::array<std::uint8_t, 64>& order, bool enabled) {
    // The lock is held across the order write and the read-modify-write of the parameter record,
    // so no other sequence can write that record in between.
    std::lock_guard seq(link.SequenceLock());
    // Writes all 64 order bytes into the unit's area at the channel-order offset.
    if (!link.WriteUnitArea(unit, headlink::kChannelOrderOffset, 64, order)) return false;
    std::array<std::uint8_t, UnitParameterRecord::kSize> scratch{};
    // The raw parameter record is read, decoded, changed in its ORDERENABLE bit only, encoded and
    // written back. Its other fields stay as the head has them.
    if (!link.ReadUnitArea(unit, headlink::kUnitParameterOffset, scratch)) return false;
    UnitParameterRecord record = UnitParameterRecord::Decode(scratch);
    record.SetFlag(UnitParameterRecord::ORDERENABLE_BIT, enabled);
    return link.WriteUnitArea(unit, headlink::kUnitParameterOffset, UnitParameterRecord::kSize,
                              record.Encode());
}

// One unit's section into its unit table entry and unit area. False when a head exchange failed.
bool LoadUnit(headlink::CUSBChannel& link, const IniFile& ini, int unitNumber) {
    // Callers pass 0 up to the unit count minus one, so the cast never meets a negative value.
    const auto unit = static_cast<unsigned>(unitNumber);
    const std::string s = UnitSection(unitNumber);
    // Every numeric key of this unit is read from the unit's own section.
    const auto number = [&](std::string_view key) { return ParseNumber(ini.Value(s, key)); };

    headlink::UnitTableEntry entry;
    // Only the low 4 bits are kept: for example, COL 18 (0x12) becomes 2.
    entry.COL = static_cast<std::uint8_t>(Low8(number("COL")) & 0x0F);  // (COL << 4) in 8 bits
    entry.ROW = static_cast<std::uint8_t>(Low8(number("ROW")) & 0x0F);
    entry.ADDRESS = Low8(number("ADDRESS"));
    entry.CHANNEL = Low8(number("CHANNEL"));
    entry.CHANNELNUMBER = Low8(number("CHANNELNUMBER"));
    {
        std::lock_guard seq(link.SequenceLock());
        link.Pause(kUnitAreaPause);
        // A table that could not be read must not be written back: its other entries are unknown.
        if (!link.ReadUnitTable()) return false;
        headlink::UnitTable table = link.UnitTableMirror();
        table.entries[unit] = entry;
        link.SetUnitTableMirror(table);
        link.Pause(kUnitAreaPause);
        if (!link.WriteUnitTable()) return false;
    }

    // The parameter record is read once here and then edited locally. Only the final call writes
    // it back, after the unit-area writes below.
    UnitParameterRecord working;
    {
        std::lock_guard seq(link.SequenceLock());
        if (!link.ReadUnitParameterRecord(unit)) return false;
        working = link.UnitParameters();
    }

    // The count comes from the entry just built from the file, so list lengths are checked against
    // the file's own channel layout.
    const auto count = static_cast<std::size_t>(entry.Count());
    // Each of the three 16-bit arrays is written only when its list has exactly `count` numbers. A
    // missing or mismatched list is skipped, and the head keeps that array.
    for (const auto& [offset, key] : {std::pair{headlink::kReferenceOffset, "REFERENCE"},
                                      std::pair{headlink::kThresholdHighOffset, "THRESHOLD_HIGH"},
                                      std::pair{headlink::kThresholdLowOffset, "THRESHOLD_LOW"}}) {
        const auto values = UnitList<std::uint16_t>(ini, s, key, count);
        if (!values) continue;
        // The 64 values encode to 128 bytes, written as two 64-byte halves at offset and offset +
        // 64. Both halves go out under one lock.
        const auto bytes = headlink::EncodeU16Array(*values);
        std::lock_guard seq(link.SequenceLock());
        link.Pause(kUnitAreaPause);
        if (!link.WriteMem(headlink::UnitAreaAddress(unit, offset), 64,
                           std::span(bytes).first(64)) ||
            !link.WriteMem(headlink::UnitAreaAddress(unit, static_cast<std::uint16_t>(offset + 64)),
                           64, std::span(bytes).subspan(64, 64)))
            return false;
    }

    // The mask follows the same rule: it is written only with exactly `count` entries.
    if (const auto mask = UnitList<std::uint8_t>(ini, s, "MASK", count))
        if (!link.WriteUnitArea(unit, headlink::kMaskOffset, 64, *mask)) return false;

    // A value whose low 8 bits are nonzero asks for a custom order. If CHANNELORDER does not give
    // exactly `count` entries, the order and its flag are left as the head has them.
    if (Low8(number("ORDERENABLE")) != 0) {
        if (const auto order = UnitList<std::uint8_t>(ini, s, "CHANNELORDER", count)) {
            if (!WriteChannelOrder(link, unit, *order, true)) return false;
            // The local copy must carry the same bit. It was read before WriteChannelOrder changed
            // the head, and the final write would otherwise put the old bit back.
            working.SetFlag(UnitParameterRecord::ORDERENABLE_BIT, true);
        }
    } else {
        // This branch is taken whenever the low 8 bits are 0, including ORDERENABLE=256. It writes
        // the identity order 0..63 and clears the flag, both on the head and in the local copy.
        std::array<std::uint8_t, 64> identity{};
        for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<std::uint8_t>(i);
        if (!WriteChannelOrder(link, unit, identity, false)) return false;
        working.SetFlag(UnitParameterRecord::ORDERENABLE_BIT, false);
    }

    // The local copy keeps its read values for the fields the code does not set.
    working.PEARSONTHRES = ParseReal(ini.Value(s, "PEARSONTHRES"));
    working.SetFlag(UnitParameterRecord::PEARSONEN_BIT, ParseFlag(ini.Value(s, "PEARSONEN")));
    working.USERGAIN = Low8(number("USERGAIN"));
    working.CURRENT = Low8(number("CURRENT"));
    working.DISCHARGETIME = Low8(number("DISCHARGETIME"));
    working.DELAYTIME = Low8(number("DELAYTIME"));
    working.VIEWDATARANGE_MAX = Low16(number("VIEWDATARANGE_MAX"));
    working.VIEWDATARANGE_MIN = Low16(number("VIEWDATARANGE_MIN"));
    working.ALLOWEDTHRES_HIGH = Low16(number("ALLOWEDTHRES_HIGH"));
    working.ALLOWEDTHRES_LOW = Low16(number("ALLOWEDTHRES_LOW"));
    working.PERCENTAGE = Low16(number("PERCENTAGE"));
    // In a unit section TYPE is a single flag bit, whereas the global TYPE key is read as an 8-bit
    // number.
    working.SetFlag(UnitParameterRecord::TYPE_BIT, ParseFlag(ini.Value(s, "TYPE")));
    // The edited record goes to the head in one write, whose result is the function's result.
    return link.WriteUnitParameterRecord(unit, working);
}

}  // namespace

// Every check runs before anything changes: that loading is allowed, the head's device type, the
// file read, the presence of configuration sections, a matching device type and both layouts.
// After that the grid, the global record and each unit are written in turn. A failure past that
// point returns with the earlier steps already applied.
ConfigResult LoadConfigFile(headlink::CUSBChannel& link, engine::StationState& state,
                            const std::filesystem::path& path, ConfigUi& ui) {
    // A falsy result from CheckLoadAllowed is returned as it is.
    if (ConfigResult refusal = CheckLoadAllowed(link); !refusal) return refusal;

    // The device type is read from the head before the file is opened; without it nothing else is
    // tried.
    const std::optional<std::string> deviceType = ReadDeviceType(link);
    if (!deviceType) return Failed(texts::kLoadFailed, texts::kLoadTypeReadError);

    IniFile ini;
    if (const IniResult read = ini.Load(path); !read)
        return Failed(texts::kLoadFailed, texts::kLoadReadError + read.message);
    // A missing file stays a device-type mismatch, as it always was; an existing file that
    // is not a configuration at all is told as such.
    if (std::error_code ec; std::filesystem::exists(path, ec) && !HasStationSections(ini))
        return Failed(texts::kLoadFailed, texts::kLoadNotConfig + fileio::Utf8Name(path));
    // Case-sensitive, as written; a file without the key (or no file at all) matches no head.
    const std::optional<std::string> fileType = ini.Find(kGlobalSection, "DEVICETYPE");
    // The values must be exactly equal; nothing is trimmed or compared without regard to case.
    if (!fileType || *fileType != *deviceType) return Refused(texts::kDeviceTypeMismatch);

    // Both layouts must fit the station before anything changes.
    const int rows = ParseNumber(ini.Value(kGlobalSection, "GUIROW"));
    const int cols = ParseNumber(ini.Value(kGlobalSection, "GUICOL"));
    // The board layout comes from the expand-board section, low 8 bits, and the unit count below
    // is taken from it.
    const int boardRows = ParseNumberLow8(ini.Value(kExpandBoardSection, "EXPANDBOARDROW"));
    const int boardCols = ParseNumberLow8(ini.Value(kExpandBoardSection, "EXPANDBOARDCOL"));
    if (!engine::LayoutAccepted(rows, cols) || !engine::LayoutAccepted(boardRows, boardCols))
        return Failed(texts::kLoadFailed, texts::kLoadLayoutError);

    // The grid is set under the state lock before any head write, so it already has the file's
    // layout if a head write fails later.
    state.Locked([&](engine::StationData& d) { d.SetGrid(rows, cols); });

    // The failure message names where the head exchange broke: the global part or one unit.
    const auto headError = [](const std::string& where) {
        return Failed(texts::kLoadFailed, Fill(texts::kLoadHeadError, where));
    };
    if (!LoadConfigRecord(link, ini)) return headError(texts::kWhereGlobal);

    // An unsupported device type loads no units. Otherwise the count is rows times columns: 3 rows
    // and 4 columns give units 0..11.
    const int total = headlink::IsSupportedDeviceType(*deviceType) ? boardRows * boardCols : 0;
    // Progress is reported as 0 of total before the loop, then once after each unit.
    ui.Progress(0, total);
    for (int unit = 0; unit < total; ++unit) {
        // The load stops at the first unit that fails, and later units are left untouched.
        if (!LoadUnit(link, ini, unit)) return headError(UnitName(unit));
        ui.Progress(unit + 1, total);
    }

    ConfigResult done = Succeeded(texts::kLoaded, texts::kLoadCaption);
    // restartHead is set only when every step has succeeded.
    done.restartHead = true;
    return done;
}

}  // namespace settings
