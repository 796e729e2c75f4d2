#pragma once
// The link object: every head command, the composite operations, the mirrors of the head's
// records, and the sequence and raw-read locks. Every operation returns true only when all
// its writes and reads succeeded; callers that only need the bytes may ignore it.
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "link/protocol.h"
#include "link/records.h"
#include "link/usb_hardware.h"

namespace headlink {

enum class UnitArray { REFERENCE, THRESHOLD_HIGH, THRESHOLD_LOW };

// What tells this line's heads apart; it comes from the station's settings.
struct HeadIdentity {
    // The head's HID manufacturer string; empty: any head with the right ids and product.
    std::string manufacturer;
    // The ten ASCII bytes option writes carry; empty: ten zero bytes.
    std::string optionAccessCode;
};

class CUSBChannel : public CUSBHardWare {
public:
    explicit CUSBChannel(std::shared_ptr<HidTransport> transport,
                         std::shared_ptr<Clock> clock = DefaultClock())
        : CUSBHardWare(std::move(transport), std::move(clock)) {}
    ~CUSBChannel() override = default;

    std::recursive_mutex& SequenceLock() { return sequenceLock_; }
    std::recursive_mutex& RawReadLock() { return rawReadLock_; }

    // Used by the next ConnectHead and every option write. Set before the link is shared.
    void SetHeadIdentity(HeadIdentity identity);
    const HeadIdentity& Identity() const { return identity_; }
    // The manufacturer string (UTF-8) the connected head reported ("" when none or unreadable).
    std::string HeadManufacturer() const;
    // After ConnectHead found no head: the manufacturer (UTF-8) of a head that was present but
    // is not the one this station is set up for ("" when there was none).
    std::string OtherHeadManufacturer() const;

    // Finds the head and stores its handle (closing any earlier one). Returns true when no
    // head was found ("disconnected").
    bool ConnectHead();
    // Closes the stored handle, e.g. once the head is known to be gone.
    void DisconnectHead();

    // --- single commands (each under the transfer lock) ---
    bool UnitReceive(std::uint8_t& d0, std::uint8_t& d1);
    bool UnitSend(std::uint8_t d0, std::uint8_t d1);
    bool ProbeState(int* state = nullptr);
    bool WriteBlock(std::uint8_t block, std::span<const std::uint8_t, 64> data);
    bool ReadBlock(std::uint8_t block, std::span<std::uint8_t, 64> out);
    // Sends 64 bytes from src (zeros past its end), then pauses 10 ms inside the lock.
    bool WriteMem(std::uint16_t address, std::uint8_t length, std::span<const std::uint8_t> src);
    // Copies min(length, 64, out.size()) reply bytes into out.
    bool ReadMem(std::uint16_t address, std::uint8_t length, std::span<std::uint8_t> out);
    bool ReadIo(IoRecord& record);
    bool WriteIo(const IoRecord& record);
    // Fills values from the start, 32 per reply, never past values.size().
    bool ReadRaw(std::uint8_t count, std::uint8_t s8, std::uint8_t s9,
                 std::span<std::uint16_t> values);
    bool WriteOptions(std::uint8_t block, std::uint8_t offset, std::uint8_t value,
                      std::uint8_t mask);
    // CMD_SELECT_UNIT under the sequence lock and the transfer lock.
    bool SelectUnit(std::uint8_t selectAddress, std::uint8_t outputMask);
    bool LcdText(std::string_view line2);
    // CMD_RESTART under the sequence lock and the transfer lock.
    bool Restart();
    bool ReadFwInfo(Payload& reply);

    // --- composite operations (each under the sequence lock) ---
    bool ReadConfigRecord();
    bool WriteConfigRecord();
    bool ReadUnitTable();
    bool WriteUnitTable();
    // Pause 20 ms, then both 64-byte halves of one 128-byte array of unit n (taken as 0..255).
    bool ReadUnitArray(UnitArray array, unsigned unit, std::span<std::uint8_t, 128> out);
    bool SetDeviceType(std::span<const std::uint8_t, 16> type);
    // Reads BLOCK_INFO under the sequence lock.
    bool ReadBlockInfo(BlockInfo& info);
    // CMD_READ_FWINFO under the sequence lock, kept in the firmware info mirror.
    bool ReadFirmwareInfo();
    // One unit-area exchange with the usual convention: sequence lock, pause 20 ms, exchange.
    bool ReadUnitArea(unsigned unit, std::uint16_t offset, std::span<std::uint8_t> out);
    bool WriteUnitArea(unsigned unit, std::uint16_t offset, std::uint8_t length,
                       std::span<const std::uint8_t> src);
    // The unit parameter record of unit n into (or from) the mirror.
    bool ReadUnitParameterRecord(unsigned unit);
    bool WriteUnitParameterRecord(unsigned unit, const UnitParameterRecord& record);

    // --- procedures ---
    // One IO step: both locks, pause 10 ms, read IO, set one byte, pause 10 ms, write IO.
    bool IoStep(int byteIndex, std::uint8_t value);
    // The same step for a caller that has just let the leading 10 ms pass itself (holding
    // the sequence lock): read IO, set one byte, pause 10 ms, write IO.
    bool IoStepAfterPause(int byteIndex, std::uint8_t value);
    // Wakes the head's outputs with a short beep; P is 100 ms (main window) or 200 ms (tools).
    bool RunOutputStartup(std::chrono::milliseconds P);
    // Selects the unit, asks its firmware version, deselects it; false (version untouched)
    // unless every exchange succeeded and the stream was shown in step after them.
    bool QueryUnitFirmware(std::uint8_t selectAddress, std::uint8_t outputMask,
                           std::uint16_t& version);

    // --- mirrors (copies under a short lock of their own) ---
    ConfigRecord Config() const;
    void SetConfig(const ConfigRecord& record);
    UnitTable UnitTableMirror() const;
    void SetUnitTableMirror(const UnitTable& table);
    UnitParameterRecord UnitParameters() const;
    void SetUnitParameters(const UnitParameterRecord& record);
    FirmwareInfoRecord FirmwareInfo() const;

private:
    HeadIdentity identity_;
    std::string reportedManufacturer_;  // guarded by mirrorMutex_
    std::string otherManufacturer_;     // guarded by mirrorMutex_
    std::recursive_mutex sequenceLock_;
    std::recursive_mutex rawReadLock_;

    mutable std::mutex mirrorMutex_;
    std::array<std::uint8_t, ConfigRecord::kSize> config_{};
    std::array<std::uint8_t, UnitTable::kSize> unitTable_{};
    std::array<std::uint8_t, UnitParameterRecord::kSize> unitParameters_{};
    std::array<std::uint8_t, FirmwareInfoRecord::kSize> firmwareInfo_{};
};

// 64 little-endian 16-bit values from a 128-byte array.
std::array<std::uint16_t, 64> DecodeU16Array(std::span<const std::uint8_t, 128> bytes);
std::array<std::uint8_t, 128> EncodeU16Array(std::span<const std::uint16_t, 64> values);

}  // namespace headlink
