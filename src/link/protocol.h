#pragma once
// Encoding of the head's commands into output reports: no I/O here.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "link/report.h"

namespace headlink {

enum Command : std::uint8_t {
    CMD_UNIT_RECEIVE = 0x1A,
    CMD_UNIT_SEND = 0x1B,
    CMD_PROBE_STATE = 0x1C,
    CMD_WRITE_BLOCK = 0x20,
    CMD_READ_BLOCK = 0x21,
    CMD_WRITE_MEM = 0x22,
    CMD_READ_MEM = 0x23,
    CMD_READ_IO = 0x24,
    CMD_WRITE_IO = 0x25,
    CMD_READ_RAW = 0x30,
    CMD_WRITE_OPTIONS = 0x40,
    CMD_SELECT_UNIT = 0x50,
    CMD_LCD_TEXT = 0xB0,
    CMD_RESTART = 0xFD,
    CMD_READ_FWINFO = 0xFF,
};

inline constexpr std::uint8_t BLOCK_CONFIG = 249;
inline constexpr std::uint8_t BLOCK_INFO = 254;

// Head memory map.
inline constexpr std::uint16_t kUnitTableAddress = 0;
inline constexpr std::uint16_t kUnitAreaStride = 640;
inline constexpr std::uint16_t kReferenceOffset = 256;
inline constexpr std::uint16_t kThresholdHighOffset = 384;
inline constexpr std::uint16_t kThresholdLowOffset = 512;
inline constexpr std::uint16_t kMaskOffset = 640;
inline constexpr std::uint16_t kChannelOrderOffset = 704;
inline constexpr std::uint16_t kUnitParameterOffset = 768;
inline constexpr std::uint8_t kUnitParameterLength = 26;

// Address of a field of unit n's area (n is taken as 0..255 and the sum wraps at 16 bits).
constexpr std::uint16_t UnitAreaAddress(unsigned unit, std::uint16_t offset) {
    return static_cast<std::uint16_t>(kUnitAreaStride * (unit & 0xFF) + offset);
}

// Fixed bytes of the unit send/receive commands' second report.
inline constexpr std::uint8_t kUnitPrefix[5] = {0x20, 0x00, 0x02, 0x01, 0x01};

// Line 1 of every LCD text command.
inline constexpr std::string_view kLcdLine1 = " SENSOR TESTER  ";

// Number of input reports CMD_READ_RAW answers with for count c: ((c - 1) div 32) + 1.
constexpr int RawReplyCount(int count) { return (count - 1) / 32 + 1; }

// A report carrying 0xAA 0x55 and the command code at bytes 1..3.
Report HeaderReport(Command command);
// A report with the given bytes from byte 1 on (no header), the rest zero.
Report DataReport(std::span<const std::uint8_t> bytes);

// The output reports of each command, in order.
std::vector<Report> EncodeUnitReceive();
std::vector<Report> EncodeUnitSend(std::uint8_t d0, std::uint8_t d1);
std::vector<Report> EncodeProbeState();
std::vector<Report> EncodeWriteBlock(std::uint8_t block, std::span<const std::uint8_t, 64> data);
std::vector<Report> EncodeReadBlock(std::uint8_t block);
// Sends 64 bytes from src (zeros past its end); the first length of them are the data.
std::vector<Report> EncodeWriteMem(std::uint16_t address, std::uint8_t length,
                                   std::span<const std::uint8_t> src);
std::vector<Report> EncodeReadMem(std::uint16_t address, std::uint8_t length);
std::vector<Report> EncodeReadIo();
std::vector<Report> EncodeWriteIo(std::span<const std::uint8_t, 64> record);
std::vector<Report> EncodeReadRaw(std::uint8_t count, std::uint8_t s8, std::uint8_t s9);
// Bytes 8..17 carry the access code: its first ten bytes, zeros where it is shorter.
std::vector<Report> EncodeWriteOptions(std::uint8_t block, std::uint8_t offset, std::uint8_t value,
                                       std::uint8_t mask, std::string_view accessCode);
std::vector<Report> EncodeSelectUnit(std::uint8_t selectAddress, std::uint8_t outputMask);
// Line 2 is copied up to its first NUL, at most 16 bytes, and padded with zeros.
std::vector<Report> EncodeLcdText(std::string_view line2);
std::vector<Report> EncodeRestart();
std::vector<Report> EncodeReadFwInfo();

// The raw-read settings bytes of one unit.
constexpr std::uint8_t RawSettingsByte8(std::uint8_t delayTime, std::uint8_t userGain) {
    return static_cast<std::uint8_t>((delayTime << 4) | (userGain & 7));
}
constexpr std::uint8_t RawSettingsByte9(std::uint8_t dischargeTime, std::uint8_t current) {
    return static_cast<std::uint8_t>(((dischargeTime & 7) << 3) | current);
}

}  // namespace headlink
