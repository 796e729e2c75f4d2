/*
 * Builds each head command's output reports, with no I/O. Most commands are a header report (0xAA
 * 0x55 and the command code at bytes 1..3) followed by data reports filled from byte 1. Byte 0,
 * the report id, is left zero. A few commands pack their arguments into the header report itself,
 * and the raw read builds its single report by hand. Reports are returned in sending order.
 */
#include "link/protocol.h"

#include <algorithm>
#include <cstring>

#include "link/head_constants.h"

namespace headlink {

Report HeaderReport(Command command) {
    Report r{};
    r[1] = 0xAA;
    r[2] = 0x55;
    r[3] = command;
    return r;
}

Report DataReport(std::span<const std::uint8_t> bytes) {
    Report r{};
    // Bytes beyond kPayloadLength are dropped, and a shorter span leaves the rest zero.
    std::copy_n(bytes.begin(), std::min(bytes.size(), kPayloadLength), r.begin() + 1);
    return r;
}

std::vector<Report> EncodeUnitReceive() {
    return {HeaderReport(CMD_UNIT_RECEIVE), DataReport(kUnitPrefix)};
}

std::vector<Report> EncodeUnitSend(std::uint8_t d0, std::uint8_t d1) {
    const std::uint8_t data[2] = {d0, d1};
    return {HeaderReport(CMD_UNIT_SEND), DataReport(kUnitPrefix), DataReport(data)};
}

std::vector<Report> EncodeProbeState() {
    const std::uint8_t one[1] = {0x01};
    return {HeaderReport(CMD_PROBE_STATE), DataReport(one)};
}

std::vector<Report> EncodeWriteBlock(std::uint8_t block, std::span<const std::uint8_t, 64> data) {
    const std::uint8_t b[1] = {block};
    return {HeaderReport(CMD_WRITE_BLOCK), DataReport(b), DataReport(data)};
}

std::vector<Report> EncodeReadBlock(std::uint8_t block) {
    const std::uint8_t b[2] = {block, 0x40};
    return {HeaderReport(CMD_READ_BLOCK), DataReport(b)};
}

namespace {
Report AddressReport(std::uint16_t address, std::uint8_t length) {
    // The address is sent high byte first, so address 0x0580 with length 26 gives data bytes 05 80
    // 1A.
    const std::uint8_t a[3] = {static_cast<std::uint8_t>(address >> 8),
                               static_cast<std::uint8_t>(address & 0xFF), length};
    return DataReport(a);
}
}  // namespace

std::vector<Report> EncodeWriteMem(std::uint16_t address, std::uint8_t length,
                                   std::span<const std::uint8_t> src) {
    // Only the first kPayloadLength bytes of src are sent; length travels separately and need not
    // equal src's size.
    return {HeaderReport(CMD_WRITE_MEM), AddressReport(address, length), DataReport(src)};
}

std::vector<Report> EncodeReadMem(std::uint16_t address, std::uint8_t length) {
    return {HeaderReport(CMD_READ_MEM), AddressReport(address, length)};
}

std::vector<Report> EncodeReadIo() { return {HeaderReport(CMD_READ_IO)}; }

std::vector<Report> EncodeWriteIo(std::span<const std::uint8_t, 64> record) {
    return {HeaderReport(CMD_WRITE_IO), DataReport(record)};
}

std::vector<Report> EncodeReadRaw(std::uint8_t count, std::uint8_t s8, std::uint8_t s9) {
    Report r{};
    // The count and the two settings bytes from RawSettingsByte8/9 sit inside this one report. The
    // head answers with RawReplyCount(count) reports, for example 2 for count 64.
    const std::uint8_t bytes[9] = {0xAA, 0x55, CMD_READ_RAW, 0x20, count, 0x55, 0xAA, s8, s9};
    std::copy(std::begin(bytes), std::end(bytes), r.begin() + 1);
    return {r};
}

std::vector<Report> EncodeWriteOptions(std::uint8_t block, std::uint8_t offset, std::uint8_t value,
                                       std::uint8_t mask, std::string_view accessCode) {
    Report r = HeaderReport(CMD_WRITE_OPTIONS);
    r[4] = block;
    r[5] = offset;
    r[6] = value;
    r[7] = mask;
    // The code fills bytes 8..17: a longer code is cut to kOptionAccessCodeLength, and a shorter
    // one leaves zeros.
    const std::size_t n = std::min(accessCode.size(), kOptionAccessCodeLength);
    std::memcpy(&r[8], accessCode.data(), n);
    return {r};
}

std::vector<Report> EncodeSelectUnit(std::uint8_t selectAddress, std::uint8_t outputMask) {
    Report r = HeaderReport(CMD_SELECT_UNIT);
    r[4] = selectAddress;
    r[5] = outputMask;
    return {r};
}

std::vector<Report> EncodeLcdText(std::string_view line2) {
    Report r = HeaderReport(CMD_LCD_TEXT);
    std::copy(kLcdLine1.begin(), kLcdLine1.end(), r.begin() + 9);
    // With no NUL, find returns npos and min turns it into 16; the second min covers shorter text,
    // so "OK" copies 2 bytes.
    const std::size_t end = std::min<std::size_t>(line2.find('\0'), 16);
    const std::size_t n = std::min(end, line2.size());
    std::copy_n(line2.begin(), n, r.begin() + 26);
    return {r};
}

std::vector<Report> EncodeRestart() { return {HeaderReport(CMD_RESTART)}; }

std::vector<Report> EncodeReadFwInfo() { return {HeaderReport(CMD_READ_FWINFO)}; }

}  // namespace headlink
