/*
 * Converts the head's fixed-size binary records to and from structs. Each record's Decode reads
 * fields at fixed byte offsets from a span of exactly its size. Its Encode writes them back at the
 * same offsets, with multi-byte integers little-endian, so every decoded field round-trips.
 * Reserved ranges are held in unused arrays for that reason. BlockInfo reads and writes its text
 * fields in place in its byte array. The free helpers handle upper-casing, padding text to 16
 * bytes and checking device types.
 */
#include "link/records.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace headlink {
namespace {

// Little-endian: p[0] is the low byte, so bytes 34 12 read as 0x1234.
std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t GetU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t GetU64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    // Walks from the highest byte down so that p[0] ends up lowest, matching GetU16 and GetU32.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
void PutU64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string FieldText(const std::array<std::uint8_t, 64>& bytes, std::size_t offset) {
    std::string text;
    // Stops at the first zero or after kFieldLength bytes, so a field filled to its end is read
    // whole.
    for (std::size_t i = 0; i < BlockInfo::kFieldLength && bytes[offset + i] != 0; ++i)
        text.push_back(static_cast<char>(bytes[offset + i]));
    return text;
}

}  // namespace

ConfigRecord ConfigRecord::Decode(std::span<const std::uint8_t, kSize> b) {
    ConfigRecord r;
    const std::uint8_t* p = b.data();
    r.options = p[0];
    r.locks = p[1];
    // Bytes 2..3, and 27..34 below, are kept unchanged so that an Encode after a Decode writes
    // them back.
    std::copy_n(p + 2, 2, r.unused2.begin());
    r.VIEWDATARANGE_MAX = GetU16(p + 4);
    r.VIEWDATARANGE_MIN = GetU16(p + 6);
    r.TYPE = p[8];
    // PERCENTAGE and both thresholds sit at odd offsets 9, 11 and 13. They are read byte by byte,
    // so alignment does not matter.
    r.PERCENTAGE = GetU16(p + 9);
    r.ALLOWEDTHRES_HIGH = GetU16(p + 11);
    r.ALLOWEDTHRES_LOW = GetU16(p + 13);
    r.GUIOVERD = p[15];
    r.EXPANDBOARDNUM = p[16];
    std::copy_n(p + 17, 8, r.EXPANDBOARDADDRESS.begin());
    r.EXPANDBOARDCOL = p[25];
    r.EXPANDBOARDROW = p[26];
    std::copy_n(p + 27, 8, r.unused27.begin());
    // Five 32-bit fields fill bytes 35..54, and barFlags follows at 55.
    r.BAR = GetU32(p + 35);
    r.OVER = GetU32(p + 39);
    r.HIGH = GetU32(p + 43);
    r.LOW = GetU32(p + 47);
    r.MASK = GetU32(p + 51);
    r.barFlags = p[55];
    return r;
}

// Writes at the same offsets Decode reads. The overload below encodes into a zeroed array instead.
void ConfigRecord::Encode(std::span<std::uint8_t, kSize> b) const {
    std::uint8_t* p = b.data();
    p[0] = options;
    p[1] = locks;
    std::copy_n(unused2.begin(), 2, p + 2);
    PutU16(p + 4, VIEWDATARANGE_MAX);
    PutU16(p + 6, VIEWDATARANGE_MIN);
    p[8] = TYPE;
    PutU16(p + 9, PERCENTAGE);
    PutU16(p + 11, ALLOWEDTHRES_HIGH);
    PutU16(p + 13, ALLOWEDTHRES_LOW);
    p[15] = GUIOVERD;
    p[16] = EXPANDBOARDNUM;
    std::copy_n(EXPANDBOARDADDRESS.begin(), 8, p + 17);
    p[25] = EXPANDBOARDCOL;
    p[26] = EXPANDBOARDROW;
    std::copy_n(unused27.begin(), 8, p + 27);
    PutU32(p + 35, BAR);
    PutU32(p + 39, OVER);
    PutU32(p + 43, HIGH);
    PutU32(p + 47, LOW);
    PutU32(p + 51, MASK);
    p[55] = barFlags;
}

std::array<std::uint8_t, ConfigRecord::kSize> ConfigRecord::Encode() const {
    std::array<std::uint8_t, kSize> out{};
    Encode(out);
    return out;
}

UnitTableEntry UnitTableEntry::Decode(std::span<const std::uint8_t, 4> b) {
    UnitTableEntry e;
    // COL is the high nibble and ROW the low nibble of byte 0, so 0x3A gives COL 3 and ROW 10.
    e.COL = b[0] >> 4;
    e.ROW = b[0] & 0x0F;
    e.CHANNELNUMBER = b[1];
    e.ADDRESS = b[2];
    e.CHANNEL = b[3];
    return e;
}

void UnitTableEntry::Encode(std::span<std::uint8_t, 4> b) const {
    // Both values are masked to four bits, so a COL of 17 is stored as 1.
    b[0] = static_cast<std::uint8_t>(((COL & 0x0F) << 4) | (ROW & 0x0F));
    b[1] = CHANNELNUMBER;
    b[2] = ADDRESS;
    b[3] = CHANNEL;
}

UnitTable UnitTable::Decode(std::span<const std::uint8_t, kSize> b) {
    UnitTable t;
    for (int n = 0; n < kUnitTableEntries; ++n)
        t.entries[n] = UnitTableEntry::Decode(b.subspan(4 * n).first<4>());
    return t;
}

std::array<std::uint8_t, UnitTable::kSize> UnitTable::Encode() const {
    std::array<std::uint8_t, kSize> out{};
    for (int n = 0; n < kUnitTableEntries; ++n)
        entries[n].Encode(std::span<std::uint8_t, kSize>(out).subspan(4 * n).first<4>());
    return out;
}

UnitParameterRecord UnitParameterRecord::Decode(std::span<const std::uint8_t, kSize> b) {
    UnitParameterRecord r;
    const std::uint8_t* p = b.data();
    r.flags = p[0];
    std::copy_n(p + 1, 3, r.unused1.begin());
    r.VIEWDATARANGE_MAX = GetU16(p + 4);
    r.VIEWDATARANGE_MIN = GetU16(p + 6);
    r.PERCENTAGE = GetU16(p + 8);
    r.ALLOWEDTHRES_HIGH = GetU16(p + 10);
    r.ALLOWEDTHRES_LOW = GetU16(p + 12);
    // Bytes 14..21 hold the raw bits of a double, little-endian. They are reinterpreted with
    // bit_cast, not converted as an integer.
    r.PEARSONTHRES = std::bit_cast<double>(GetU64(p + 14));
    r.USERGAIN = p[22];
    r.CURRENT = p[23];
    r.DISCHARGETIME = p[24];
    r.DELAYTIME = p[25];
    return r;
}

std::array<std::uint8_t, UnitParameterRecord::kSize> UnitParameterRecord::Encode() const {
    std::array<std::uint8_t, kSize> out{};
    std::uint8_t* p = out.data();
    p[0] = flags;
    std::copy_n(unused1.begin(), 3, p + 1);
    PutU16(p + 4, VIEWDATARANGE_MAX);
    PutU16(p + 6, VIEWDATARANGE_MIN);
    PutU16(p + 8, PERCENTAGE);
    PutU16(p + 10, ALLOWEDTHRES_HIGH);
    PutU16(p + 12, ALLOWEDTHRES_LOW);
    PutU64(p + 14, std::bit_cast<std::uint64_t>(PEARSONTHRES));
    p[22] = USERGAIN;
    p[23] = CURRENT;
    p[24] = DISCHARGETIME;
    p[25] = DELAYTIME;
    return out;
}

FirmwareInfoRecord FirmwareInfoRecord::Decode(std::span<const std::uint8_t, kSize> b) {
    FirmwareInfoRecord r;
    const std::uint8_t* p = b.data();
    r.typeAndFixes = p[0];
    // version, buildYear and bootloaderVersion are 16-bit little-endian. Bytes 9..40 are kept
    // whole in rest.
    r.version = GetU16(p + 1);
    r.buildYear = GetU16(p + 3);
    r.buildMonth = p[5];
    r.buildDay = p[6];
    r.bootloaderVersion = GetU16(p + 7);
    std::copy_n(p + 9, 32, r.rest.begin());
    return r;
}

std::array<std::uint8_t, FirmwareInfoRecord::kSize> FirmwareInfoRecord::Encode() const {
    std::array<std::uint8_t, kSize> out{};
    std::uint8_t* p = out.data();
    p[0] = typeAndFixes;
    PutU16(p + 1, version);
    PutU16(p + 3, buildYear);
    p[5] = buildMonth;
    p[6] = buildDay;
    PutU16(p + 7, bootloaderVersion);
    std::copy_n(rest.begin(), 32, p + 9);
    return out;
}

std::string BlockInfo::LogoKeyword() const { return FieldText(bytes, kLogoOffset); }
std::string BlockInfo::DeviceType() const { return FieldText(bytes, kDeviceTypeOffset); }

void BlockInfo::SetLogoKeyword(const std::string& text) {
    // TextField pads with zeros, so a shorter new text also clears what the old text left in the
    // field.
    const auto field = TextField(text);
    std::copy(field.begin(), field.end(), bytes.begin() + kLogoOffset);
}

void BlockInfo::SetDeviceType(const std::string& text) {
    const auto field = TextField(text);
    std::copy(field.begin(), field.end(), bytes.begin() + kDeviceTypeOffset);
}

std::string UpperAscii(std::string text) {
    // Only ASCII a..z change; every other byte, including UTF-8 sequences, passes through.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::array<std::uint8_t, 16> TextField(const std::string& text) {
    std::array<std::uint8_t, 16> field{};
    // Longer text is cut to 16 bytes, so a 20-character name keeps its first 16 with no
    // terminator.
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 16), field.begin());
    return field;
}

bool IsSupportedDeviceType(const std::string& upperCasedType) {
    // The argument is compared as is, so lower-case input does not match until it has been
    // upper-cased, for example with UpperAscii.
    return upperCasedType == "ZENTARIOV2" || upperCasedType == "ZENTARIOV2.1";
}

}  // namespace headlink
