// Composite operations and procedures of the link object, and its mirrors.
#include <algorithm>

#include "link/usb_channel.h"

namespace headlink {

using std::chrono::milliseconds;

namespace {
// Unit-area accesses pause first; Pause waits only what remains of this time since the last
// exchange or pause, so two pauses in a row add up instead of overlapping.
constexpr milliseconds kUnitAreaPause{20};
constexpr milliseconds kIoPause{10};
}  // namespace

// The mark is taken under the sequence lock before the read, so ConfirmSince covers this read and
// any other thread's exchanges after it. Only after confirmation are the first ConfigRecord::kSize
// bytes copied into config_.
bool CUSBChannel::ReadConfigRecord() {
    std::lock_guard seq(SequenceLock());
    const StepMark mark = MarkSteps();
    std::array<std::uint8_t, 64> block{};
    // The mirror keeps the last good read.
    if (!ReadBlock(BLOCK_CONFIG, block) || !ConfirmSince(mark)) return false;
    std::lock_guard lock(mirrorMutex_);
    std::copy_n(block.begin(), ConfigRecord::kSize, config_.begin());
    return true;
}

// Read-modify-write: the mirror's bytes overwrite the front of the block that was just read, so
// the trailing bytes keep the head's own values. The copy is made before the check so the mirror
// lock is held only briefly.
bool CUSBChannel::WriteConfigRecord() {
    std::lock_guard seq(SequenceLock());
    const StepMark mark = MarkSteps();
    std::array<std::uint8_t, 64> block{};
    const bool readOk = ReadBlock(BLOCK_CONFIG, block) && ConfirmSince(mark);
    {
        std::lock_guard lock(mirrorMutex_);
        std::copy(config_.begin(), config_.end(), block.begin());
    }
    // Without a good read, shown in step, bytes 56..63 are unknown: writing them would
    // corrupt the head.
    if (!readOk) return false;
    return WriteBlock(BLOCK_CONFIG, block);
}

bool CUSBChannel::ReadUnitTable() {
    std::lock_guard seq(SequenceLock());
    const StepMark mark = MarkSteps();
    std::array<std::uint8_t, UnitTable::kSize> table{};
    bool ok = true;
    // The loop assumes UnitTable::kSize is a multiple of 64, since each subspan takes 64 bytes.
    // `ok &&` first means that after a failed chunk no further reads are sent; a 192-byte table is
    // read at offsets 0, 64 and 128.
    for (std::uint16_t a = 0; a < UnitTable::kSize; a += 64)
        ok = ok && ReadMem(kUnitTableAddress + a, 64, std::span(table).subspan(a, 64));
    if (!ok || !ConfirmSince(mark)) return false;  // the mirror keeps the last good read
    std::lock_guard lock(mirrorMutex_);
    unitTable_ = table;
    return true;
}

// The mirror is copied out so its lock is not held across the USB writes; the writes are not
// confirmed.
bool CUSBChannel::WriteUnitTable() {
    std::lock_guard seq(SequenceLock());
    std::array<std::uint8_t, UnitTable::kSize> table;
    {
        std::lock_guard lock(mirrorMutex_);
        table = unitTable_;
    }
    bool ok = true;
    for (std::uint16_t a = 0; a < UnitTable::kSize; a += 64)
        ok = WriteMem(kUnitTableAddress + a, 64, std::span(table).subspan(a, 64)) && ok;
    return ok;
}

bool CUSBChannel::ReadUnitArray(UnitArray array, unsigned unit, std::span<std::uint8_t, 128> out) {
    // Any value other than REFERENCE or THRESHOLD_HIGH reads the low thresholds.
    const std::uint16_t k = array == UnitArray::REFERENCE        ? kReferenceOffset
                            : array == UnitArray::THRESHOLD_HIGH ? kThresholdHighOffset
                                                                 : kThresholdLowOffset;
    std::lock_guard seq(SequenceLock());
    Pause(kUnitAreaPause);
    const StepMark mark = MarkSteps();
    // Both 64-byte halves are always requested, at offsets k and k+64. `out` may be partly filled
    // even when the result is false.
    const bool first = ReadMem(UnitAreaAddress(unit, k), 64, out.first(64));
    const bool second = ReadMem(UnitAreaAddress(unit, k + 64), 64, out.subspan(64, 64));
    return first && second && ConfirmSince(mark);
}

// Only the 16 bytes at kDeviceTypeOffset change; the rest of the info block is written back
// exactly as it was read.
bool CUSBChannel::SetDeviceType(std::span<const std::uint8_t, 16> type) {
    std::lock_guard seq(SequenceLock());
    const StepMark mark = MarkSteps();
    std::array<std::uint8_t, 64> block{};
    // Never write a block we could not read, or whose read was not shown in step.
    if (!ReadBlock(BLOCK_INFO, block) || !ConfirmSince(mark)) return false;
    std::copy(type.begin(), type.end(), block.begin() + BlockInfo::kDeviceTypeOffset);
    return WriteBlock(BLOCK_INFO, block);
}

bool CUSBChannel::ReadBlockInfo(BlockInfo& info) {
    std::lock_guard seq(SequenceLock());
    const StepMark mark = MarkSteps();
    std::array<std::uint8_t, 64> bytes{};
    // `info` is left untouched unless the read is confirmed.
    if (!ReadBlock(BLOCK_INFO, bytes) || !ConfirmSince(mark)) return false;
    info.bytes = bytes;
    return true;
}

bool CUSBChannel::ReadFirmwareInfo() {
    std::lock_guard seq(SequenceLock());
    const StepMark mark = MarkSteps();
    Payload reply{};
    if (!ReadFwInfo(reply) || !ConfirmSince(mark)) return false;  // the mirror keeps the last good read
    std::lock_guard lock(mirrorMutex_);
    std::copy_n(reply.begin(), FirmwareInfoRecord::kSize, firmwareInfo_.begin());
    return true;
}

bool CUSBChannel::ReadUnitArea(unsigned unit, std::uint16_t offset, std::span<std::uint8_t> out) {
    std::lock_guard seq(SequenceLock());
    Pause(kUnitAreaPause);
    const StepMark mark = MarkSteps();
    // One read carries at most 64 bytes, so a 100-byte `out` gets only its first 64 bytes filled.
    return ReadMem(UnitAreaAddress(unit, offset),
                   static_cast<std::uint8_t>(std::min<std::size_t>(out.size(), 64)), out) &&
           ConfirmSince(mark);
}

bool CUSBChannel::WriteUnitArea(unsigned unit, std::uint16_t offset, std::uint8_t length,
                                std::span<const std::uint8_t> src) {
    std::lock_guard seq(SequenceLock());
    Pause(kUnitAreaPause);
    // No read-back or confirmation. `length` is sent as given, independently of src.size().
    return WriteMem(UnitAreaAddress(unit, offset), length, src);
}

bool CUSBChannel::ReadUnitParameterRecord(unsigned unit) {
    std::array<std::uint8_t, UnitParameterRecord::kSize> record{};
    if (!ReadUnitArea(unit, kUnitParameterOffset, record)) return false;
    std::lock_guard lock(mirrorMutex_);
    unitParameters_ = record;
    return true;
}

bool CUSBChannel::WriteUnitParameterRecord(unsigned unit, const UnitParameterRecord& record) {
    const auto bytes = record.Encode();
    // The mirror takes the new record before the write, so it holds that record even when the
    // write fails.
    SetUnitParameters(record);
    return WriteUnitArea(unit, kUnitParameterOffset, UnitParameterRecord::kSize, bytes);
}

// Pauses, then performs IoStepAfterPause's read-modify-write; the transfer lock is a recursive
// mutex, so taking it again there is allowed.
bool CUSBChannel::IoStep(int byteIndex, std::uint8_t value) {
    std::lock_guard seq(SequenceLock());
    std::lock_guard transfer(TransferLock());
    Pause(kIoPause);
    return IoStepAfterPause(byteIndex, value);
}

bool CUSBChannel::IoStepAfterPause(int byteIndex, std::uint8_t value) {
    std::lock_guard seq(SequenceLock());
    std::lock_guard transfer(TransferLock());
    const StepMark mark = MarkSteps();
    IoRecord io;
    const bool readOk = ReadIo(io);
    // Masking keeps any index inside the 64-byte record, e.g. 65 sets byte 1.
    io.bytes[static_cast<std::size_t>(byteIndex) & 63] = value;
    Pause(kIoPause);
    // A record that could not be read, or whose read the stream did not show in step (the
    // pause is the window), must not be written back: its other bytes are unknown.
    if (!readOk || !ConfirmSince(mark)) return false;
    return WriteIo(io);
}

bool CUSBChannel::RunOutputStartup(milliseconds P) {
    // A head that fails a step is not answering: the sequence stops there (each further step
    // would cost time-outs), except that the buzzer is always switched off again.
    bool ok = IoStep(IoRecord::kOutput9, 1) && IoStep(IoRecord::kBuzzer, 1);
    if (ok) {
        Pause(P);
        {
            std::lock_guard seq(SequenceLock());
            std::lock_guard transfer(TransferLock());
            Pause(kIoPause);
            // Both locks are held across the pause and the probe so no other exchange slips in
            // between; the probe's result gates the remaining steps.
            ok = ProbeState();
        }
        ok = ok && IoStep(IoRecord::kOutputEnable, 1) && IoStep(IoRecord::kOutput9, 1);
    }
    // Putting `&& ok` last makes the buzzer-off step run even when an earlier step failed.
    ok = IoStep(IoRecord::kBuzzer, 0) && ok;
    Pause(P);
    return ok;
}

bool CUSBChannel::QueryUnitFirmware(std::uint8_t selectAddress, std::uint8_t outputMask,
                                    std::uint16_t& version) {
    std::lock_guard seq(SequenceLock());
    const StepMark mark = MarkSteps();
    // Every step after this one runs whatever the earlier results (`&& ok` last), so the unit is
    // always deselected with mask 0.
    bool ok = SelectUnit(selectAddress, outputMask);
    ok = UnitSend(0x01, 0xFE) && ok;
    std::uint8_t d0 = 0, d1 = 0;
    ok = UnitReceive(d0, d1) && ok;
    ok = SelectUnit(selectAddress, 0) && ok;
    // The version counts only once the stream is shown in step after its reply.
    if (!ok || !ConfirmSince(mark)) return false;
    // d0 is the high byte: d0 = 2 and d1 = 5 give 517.
    version = static_cast<std::uint16_t>(d0 * 256 + d1);
    return true;
}

ConfigRecord CUSBChannel::Config() const {
    std::lock_guard lock(mirrorMutex_);
    return ConfigRecord::Decode(config_);
}

void CUSBChannel::SetConfig(const ConfigRecord& record) {
    // Encoding happens before the lock is taken, so the mirror lock covers only the byte copy.
    const auto bytes = record.Encode();
    std::lock_guard lock(mirrorMutex_);
    config_ = bytes;
}

UnitTable CUSBChannel::UnitTableMirror() const {
    std::lock_guard lock(mirrorMutex_);
    return UnitTable::Decode(unitTable_);
}

void CUSBChannel::SetUnitTableMirror(const UnitTable& table) {
    const auto bytes = table.Encode();
    std::lock_guard lock(mirrorMutex_);
    unitTable_ = bytes;
}

UnitParameterRecord CUSBChannel::UnitParameters() const {
    std::lock_guard lock(mirrorMutex_);
    return UnitParameterRecord::Decode(unitParameters_);
}

void CUSBChannel::SetUnitParameters(const UnitParameterRecord& record) {
    const auto bytes = record.Encode();
    std::lock_guard lock(mirrorMutex_);
    unitParameters_ = bytes;
}

FirmwareInfoRecord CUSBChannel::FirmwareInfo() const {
    std::lock_guard lock(mirrorMutex_);
    return FirmwareInfoRecord::Decode(firmwareInfo_);
}

}  // namespace headlink
