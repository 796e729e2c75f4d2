#pragma once
// The head's records as types, each with an explicit byte encoding. Every byte a record
// does not interpret is carried, so Encode(Decode(bytes)) == bytes.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace headlink {

using ColourValue = std::uint32_t;  // red in the lowest byte, then green, blue, 0

constexpr ColourValue MakeColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return ColourValue(r) | (ColourValue(g) << 8) | (ColourValue(b) << 16);
}

// Bytes 0..55 of BLOCK_CONFIG.
struct ConfigRecord {
    static constexpr std::size_t kSize = 56;

    // Byte 0 bits.
    static constexpr std::uint8_t BUZZERENABLE = 0x01, BUZZERINVERT = 0x02, LEDENABLE = 0x04,
                                  LEDINVERT = 0x08, ENGLISH = 0x40, CERTIFICATE_OFF = 0x80;
    // Byte 1 bits: a set bit refuses that command.
    static constexpr std::uint8_t LOCK_CONTEXT_MENU = 0x01, LOCK_PARAMETER_MENU = 0x02,
                                  LOCK_LOAD = 0x04, LOCK_SAVE = 0x08, LOCK_BASELINE = 0x10,
                                  LOCK_EXPAND_MENU = 0x20;
    // Byte 55 bits.
    static constexpr std::uint8_t ENABLEBAR = 0x01, ENABLEOVER = 0x02, ENABLEMASK = 0x04;

    std::uint8_t options = 0;
    std::uint8_t locks = 0;
    std::array<std::uint8_t, 2> unused2{};
    std::uint16_t VIEWDATARANGE_MAX = 0;
    std::uint16_t VIEWDATARANGE_MIN = 0;
    std::uint8_t TYPE = 0;
    std::uint16_t PERCENTAGE = 0;
    std::uint16_t ALLOWEDTHRES_HIGH = 0;
    std::uint16_t ALLOWEDTHRES_LOW = 0;
    std::uint8_t GUIOVERD = 0;
    std::uint8_t EXPANDBOARDNUM = 0;
    std::array<std::uint8_t, 8> EXPANDBOARDADDRESS{};
    std::uint8_t EXPANDBOARDCOL = 0;
    std::uint8_t EXPANDBOARDROW = 0;
    std::array<std::uint8_t, 8> unused27{};
    ColourValue BAR = 0, OVER = 0, HIGH = 0, LOW = 0, MASK = 0;
    std::uint8_t barFlags = 0;

    bool Option(std::uint8_t bit) const { return (options & bit) != 0; }
    bool Locked(std::uint8_t bit) const { return (locks & bit) != 0; }
    bool English() const { return Option(ENGLISH); }

    static ConfigRecord Decode(std::span<const std::uint8_t, kSize> bytes);
    void Encode(std::span<std::uint8_t, kSize> bytes) const;
    std::array<std::uint8_t, kSize> Encode() const;
};

// One 4-byte entry of the unit table (head memory 4n .. 4n+3).
struct UnitTableEntry {
    std::uint8_t COL = 0;  // 0..15
    std::uint8_t ROW = 0;  // 0..15
    std::uint8_t CHANNELNUMBER = 0;
    std::uint8_t ADDRESS = 0;
    std::uint8_t CHANNEL = 0;

    // The channel count as used everywhere: CHANNELNUMBER clipped to 64.
    int Count() const { return CHANNELNUMBER > 64 ? 64 : CHANNELNUMBER; }
    // The output mask that switches this unit on (CHANNEL is taken as 0..7).
    std::uint8_t OutputMask() const { return static_cast<std::uint8_t>(1u << (CHANNEL & 7)); }

    static UnitTableEntry Decode(std::span<const std::uint8_t, 4> bytes);
    void Encode(std::span<std::uint8_t, 4> bytes) const;
    bool operator==(const UnitTableEntry&) const = default;
};

inline constexpr int kUnitTableEntries = 64;

struct UnitTable {
    static constexpr std::size_t kSize = 256;
    std::array<UnitTableEntry, kUnitTableEntries> entries{};

    static UnitTable Decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> Encode() const;
};

// The 26-byte parameter record at unit area + 768.
struct UnitParameterRecord {
    static constexpr std::size_t kSize = 26;
    static constexpr std::uint8_t TYPE_BIT = 0x01, PEARSONEN_BIT = 0x02, ORDERENABLE_BIT = 0x04;

    std::uint8_t flags = 0;
    std::array<std::uint8_t, 3> unused1{};
    std::uint16_t VIEWDATARANGE_MAX = 0;
    std::uint16_t VIEWDATARANGE_MIN = 0;
    std::uint16_t PERCENTAGE = 0;
    std::uint16_t ALLOWEDTHRES_HIGH = 0;
    std::uint16_t ALLOWEDTHRES_LOW = 0;
    double PEARSONTHRES = 0.0;
    std::uint8_t USERGAIN = 0;
    std::uint8_t CURRENT = 0;
    std::uint8_t DISCHARGETIME = 0;
    std::uint8_t DELAYTIME = 0;

    bool TYPE() const { return flags & TYPE_BIT; }
    bool PEARSONEN() const { return flags & PEARSONEN_BIT; }
    bool ORDERENABLE() const { return flags & ORDERENABLE_BIT; }
    void SetFlag(std::uint8_t bit, bool on) {
        flags = static_cast<std::uint8_t>(on ? (flags | bit) : (flags & ~bit));
    }

    static UnitParameterRecord Decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> Encode() const;
};

// The 64-byte IO record; only single bytes are ever changed.
struct IoRecord {
    static constexpr int kOutputEnable = 1, kOutput5 = 5, kFailLamp = 6, kPassLamp = 7,
                         kBuzzer = 8, kOutput9 = 9;
    std::array<std::uint8_t, 64> bytes{};
};

// Payload bytes 0..40 of the CMD_READ_FWINFO reply.
struct FirmwareInfoRecord {
    static constexpr std::size_t kSize = 41;

    std::uint8_t typeAndFixes = 0;  // bits 4..7 firmware type (0 = hardware type), 0..3 fixes
    std::uint16_t version = 0;
    std::uint16_t buildYear = 0;
    std::uint8_t buildMonth = 0;
    std::uint8_t buildDay = 0;
    std::uint16_t bootloaderVersion = 0;
    std::array<std::uint8_t, 32> rest{};

    int FirmwareType() const { return typeAndFixes >> 4; }
    int FixCount() const { return typeAndFixes & 0x0F; }
    bool HardwareType() const { return FirmwareType() == 0; }

    static FirmwareInfoRecord Decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> Encode() const;
};

// BLOCK_INFO: LOGO keyword at 32..47, device type at 48..63, the rest carried.
struct BlockInfo {
    static constexpr std::size_t kLogoOffset = 32, kDeviceTypeOffset = 48, kFieldLength = 16;
    std::array<std::uint8_t, 64> bytes{};

    // The 8-bit text of a field: up to its first NUL, at most 16 bytes.
    std::string LogoKeyword() const;
    std::string DeviceType() const;
    // Stores a text into a field: at most 16 bytes, zero-padded.
    void SetLogoKeyword(const std::string& text);
    void SetDeviceType(const std::string& text);
};

// The select address of a unit's expand board: EXPANDBOARDADDRESS[ADDRESS] (ADDRESS taken as 0..7).
inline std::uint8_t SelectAddress(const ConfigRecord& config, const UnitTableEntry& entry) {
    return config.EXPANDBOARDADDRESS[entry.ADDRESS & 7];
}

// Upper-cases the letters a..z only, as the head's texts are compared.
std::string UpperAscii(std::string text);

// A 16-byte head text field from a string: at most 16 bytes, zero-padded.
std::array<std::uint8_t, 16> TextField(const std::string& text);

// The device types that make a head an expand-board station (compared upper-cased).
bool IsSupportedDeviceType(const std::string& upperCasedType);

}  // namespace headlink
