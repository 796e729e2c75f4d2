// The single commands of the link object: encode, exchange, decode.
#include <algorithm>

#include "link/hid_discovery.h"
#include "link/usb_channel.h"

namespace headlink {

using std::chrono::milliseconds;

void CUSBChannel::SetHeadIdentity(HeadIdentity identity) { identity_ = std::move(identity); }

std::string CUSBChannel::HeadManufacturer() const {
    std::lock_guard lock(mirrorMutex_);
    return reportedManufacturer_;
}

std::string CUSBChannel::OtherHeadManufacturer() const {
    std::lock_guard lock(mirrorMutex_);
    return otherManufacturer_;
}

bool CUSBChannel::ConnectHead() {
    // Sequence lock first, then the transfer lock, as in DisconnectHead, SelectUnit and Restart,
    // so the handle is not swapped while an exchange runs.
    std::lock_guard seq(SequenceLock());
    std::lock_guard transfer(TransferLock());
    Discovery d = FindHead(*transport_, identity_.manufacturer);
    const bool found = d.result == kFound;
    // On any result but kFound the stored handle is null, even if discovery returned one. The
    // discovered path is stored either way.
    StoreHandle(found ? std::move(d.handle) : nullptr, d.path);
    // ResetStep follows every handle change, here and in DisconnectHead.
    ResetStep();
    {
        std::lock_guard lock(mirrorMutex_);
        // At most one of the two strings is set: the reported manufacturer on success, the other
        // head's otherwise.
        reportedManufacturer_ = found ? d.manufacturer : std::string();
        otherManufacturer_ = found ? std::string() : d.otherManufacturer;
    }
    if (const auto log = Log())
        log->Note(found ? "head " + d.path + " manufacturer \"" + d.manufacturer + "\" product \"" +
                              kHeadProduct + "\""
                        : d.otherManufacturer.empty()
                              ? std::string("no head found")
                              : "no head found; one from \"" + d.otherManufacturer + "\" is present");
    // Read from device_ after StoreHandle, so true means the stored handle is null.
    return device_ == nullptr;
}

void CUSBChannel::DisconnectHead() {
    std::lock_guard seq(SequenceLock());
    std::lock_guard transfer(TransferLock());
    StoreHandle(nullptr, {});
    ResetStep();
    std::lock_guard lock(mirrorMutex_);
    reportedManufacturer_.clear();
    otherManufacturer_.clear();
}

bool CUSBChannel::UnitReceive(std::uint8_t& d0, std::uint8_t& d1) {
    const auto reports = EncodeUnitReceive();
    // Two replies are read, but only the first carries d0 and d1. The second is read and ignored.
    return Exchange(reports, 2, [&](int k, const Payload& p) {
        if (k == 0) {
            d0 = p[0];
            d1 = p[1];
        }
    });
}

bool CUSBChannel::UnitSend(std::uint8_t d0, std::uint8_t d1) {
    return Exchange(EncodeUnitSend(d0, d1), 1, nullptr);
}

bool CUSBChannel::ProbeState(int* state) {
    return Exchange(EncodeProbeState(), 1, [&](int, const Payload& p) {
        // The state is bits 2..3 of the first payload byte: 0x0C gives 3, 0x04 gives 1, 0x03 gives
        // 0.
        if (state) *state = (p[0] >> 2) & 3;
    });
}

bool CUSBChannel::WriteBlock(std::uint8_t block, std::span<const std::uint8_t, 64> data) {
    // Zero replies are expected, as for every command here except UnitReceive, UnitSend,
    // ProbeState, the reads and WriteIo.
    return Exchange(EncodeWriteBlock(block, data), 0, nullptr);
}

bool CUSBChannel::ReadBlock(std::uint8_t block, std::span<std::uint8_t, 64> out) {
    return Exchange(EncodeReadBlock(block), 1,
                    [&](int, const Payload& p) { std::copy(p.begin(), p.end(), out.begin()); });
}

bool CUSBChannel::WriteMem(std::uint16_t address, std::uint8_t length,
                           std::span<const std::uint8_t> src) {
    return Exchange(EncodeWriteMem(address, length, src), 0, nullptr, milliseconds(10));
}

bool CUSBChannel::ReadMem(std::uint16_t address, std::uint8_t length, std::span<std::uint8_t> out) {
    // One reply holds at most 64 bytes. For example, length 80 with a 16-byte out copies 16 bytes,
    // and length 80 with a 100-byte out copies 64.
    const std::size_t n = std::min({std::size_t(length), kPayloadLength, out.size()});
    return Exchange(EncodeReadMem(address, length), 1,
                    [&](int, const Payload& p) { std::copy_n(p.begin(), n, out.begin()); });
}

bool CUSBChannel::ReadIo(IoRecord& record) {
    return Exchange(EncodeReadIo(), 1, [&](int, const Payload& p) { record.bytes = p; });
}

bool CUSBChannel::WriteIo(const IoRecord& record) {
    // The whole 64-byte record goes out, so every byte the caller did not set is sent as it stands
    // in record.
    return Exchange(EncodeWriteIo(record.bytes), 1, nullptr);
}

bool CUSBChannel::ReadRaw(std::uint8_t count, std::uint8_t s8, std::uint8_t s9,
                          std::span<std::uint16_t> values) {
    // RawReplyCount sets how many replies come. Reply k fills slots 32k..32k+31. With 40 slots,
    // reply 1 fills 32..39 and then stops, and any later reply is read but stored nowhere.
    return Exchange(EncodeReadRaw(count, s8, s9), RawReplyCount(count),
                    [&](int k, const Payload& p) {
                        for (std::size_t i = 0; i < 32; ++i) {
                            const std::size_t slot = std::size_t(k) * 32 + i;
                            if (slot >= values.size()) return;
                            // Little-endian: bytes 0x34 then 0x12 give 0x1234.
                            values[slot] = static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
                        }
                    });
}

bool CUSBChannel::WriteOptions(std::uint8_t block, std::uint8_t offset, std::uint8_t value,
                               std::uint8_t mask) {
    // Every option write carries the identity's access code, read here without any lock.
    return Exchange(EncodeWriteOptions(block, offset, value, mask, identity_.optionAccessCode), 0,
                    nullptr);
}

bool CUSBChannel::SelectUnit(std::uint8_t selectAddress, std::uint8_t outputMask) {
    // Holding the sequence lock keeps this select from landing between the steps of a composite
    // operation on another thread.
    std::lock_guard seq(SequenceLock());
    std::lock_guard transfer(TransferLock());
    return Exchange(EncodeSelectUnit(selectAddress, outputMask), 0, nullptr);
}

bool CUSBChannel::LcdText(std::string_view line2) {
    return Exchange(EncodeLcdText(line2), 0, nullptr);
}

bool CUSBChannel::Restart() {
    std::lock_guard seq(SequenceLock());
    std::lock_guard transfer(TransferLock());
    return Exchange(EncodeRestart(), 0, nullptr);
}

bool CUSBChannel::ReadFwInfo(Payload& reply) {
    return Exchange(EncodeReadFwInfo(), 1, [&](int, const Payload& p) { reply = p; });
}

std::array<std::uint16_t, 64> DecodeU16Array(std::span<const std::uint8_t, 128> bytes) {
    std::array<std::uint16_t, 64> values{};
    for (std::size_t i = 0; i < 64; ++i)
        values[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return values;
}

std::array<std::uint8_t, 128> EncodeU16Array(std::span<const std::uint16_t, 64> values) {
    std::array<std::uint8_t, 128> bytes{};
    for (std::size_t i = 0; i < 64; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(values[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(values[i] >> 8);
    }
    return bytes;
}

}  // namespace headlink
