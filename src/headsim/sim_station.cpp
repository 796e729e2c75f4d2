// The simulated head's content: the factory station, blocks, memory, records and units.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "headsim/sim_head.h"
#include "link/protocol.h"

namespace headsim {

namespace {

// Bytes 56..63 of BLOCK_CONFIG as the factory leaves them (not part of the config record).
constexpr std::array<std::uint8_t, 8> kConfigTail = {0x5A, 0x01, 0x02, 0x03,
                                                     0x10, 0x20, 0x40, 0xA5};

// A smooth, panel-like profile between roughly 1020 and 1580, different for every unit.
std::uint16_t BaselineValue(int unit, int channel) {
    // Two slow waves over the channels, shifted per unit so no two units share a profile; 1300 ±
    // 220 ± 60 gives the 1020..1580 span. Unit 0, channel 0: a = 0 and b = 0, so 1300 + 0 + 60 =
    // 1360.
    const double a = 0.16 * channel + 0.7 * unit;
    const double b = 0.045 * channel * (1 + unit % 3) + 0.3 * unit;
    return static_cast<std::uint16_t>(
        std::lround(1300.0 + 220.0 * std::sin(a) + 60.0 * std::cos(b)));
}

// Stores all 64 values, low byte first, in the 128 bytes from `address`, whether or not the unit
// uses every channel; 1360 (0x0550) becomes 0x50 then 0x05. The caller must pass an address with
// 128 bytes of room.
void PutU16Array(std::vector<std::uint8_t>& memory, std::size_t address,
                 const std::array<std::uint16_t, 64>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        memory[address + 2 * i] = static_cast<std::uint8_t>(values[i] & 0xFF);
        memory[address + 2 * i + 1] = static_cast<std::uint8_t>(values[i] >> 8);
    }
}

}  // namespace

std::shared_ptr<SimHead> SimHead::MakeStation(int rows, int cols, int channels) {
    // Rows and columns are each kept to 0..15 and their product to the unit table's size; a zero
    // row or column count is allowed and makes a station with no units.
    if (rows < 0 || rows > 15 || cols < 0 || cols > 15 || rows * cols > headlink::kUnitTableEntries)
        throw std::invalid_argument("a station has 0..15 rows and columns and at most 64 units");
    const int unitCount = rows * cols;
    // The unit table's channel count is one byte, so it is clamped to 0..255, while a sensor holds
    // at most 64 readings: channels = 100 files 100 in the table but samples 64.
    const int channelNumber = std::clamp(channels, 0, 255);
    const int sensorChannels = std::clamp(channels, 0, 64);

    auto head = std::make_shared<SimHead>();
    // Not shared yet: filled without the lock.

    headlink::ConfigRecord config;
    config.options = headlink::ConfigRecord::BUZZERENABLE | headlink::ConfigRecord::LEDENABLE;
    config.VIEWDATARANGE_MAX = 2000;
    config.VIEWDATARANGE_MIN = 0;
    config.TYPE = 1;
    config.PERCENTAGE = 10;
    config.ALLOWEDTHRES_HIGH = 100;
    config.ALLOWEDTHRES_LOW = 100;
    config.GUIOVERD = 0;
    // One expand board per eight units, and at least one even with no units: 9 units give (9 + 7)
    // / 8 = 2 boards, at 0x70 and 0x71.
    config.EXPANDBOARDNUM = static_cast<std::uint8_t>(std::max(1, (unitCount + 7) / 8));
    for (int i = 0; i < config.EXPANDBOARDNUM; ++i)
        config.EXPANDBOARDADDRESS[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(0x70 + i);
    config.EXPANDBOARDCOL = static_cast<std::uint8_t>(cols);
    config.EXPANDBOARDROW = static_cast<std::uint8_t>(rows);
    config.BAR = headlink::MakeColour(150, 150, 255);
    config.OVER = headlink::MakeColour(100, 255, 100);
    config.HIGH = headlink::MakeColour(200, 100, 100);
    config.LOW = headlink::MakeColour(200, 200, 100);
    config.MASK = headlink::MakeColour(100, 100, 100);
    config.barFlags = headlink::ConfigRecord::ENABLEBAR | headlink::ConfigRecord::ENABLEOVER;
    // The record fills the block's first kSize bytes and the factory tail is copied right after
    // it, so the whole 64-byte block is set.
    auto& configBlock = head->blocks_[headlink::BLOCK_CONFIG];
    config.Encode(std::span<std::uint8_t, headlink::ConfigRecord::kSize>(
        configBlock.data(), headlink::ConfigRecord::kSize));
    std::copy(kConfigTail.begin(), kConfigTail.end(),
              configBlock.begin() + headlink::ConfigRecord::kSize);

    headlink::BlockInfo info;
    info.SetDeviceType("ZENTARIOV2.1");
    head->blocks_[headlink::BLOCK_INFO] = info.bytes;

    head->firmware_.typeAndFixes = 0;
    head->firmware_.version = 0x0560;
    head->firmware_.buildYear = 2026;
    head->firmware_.buildMonth = 3;
    head->firmware_.buildDay = 14;
    head->firmware_.bootloaderVersion = 0x0102;

    // One parameter record, encoded once and copied into every unit's area below.
    headlink::UnitParameterRecord parameters;
    parameters.SetFlag(headlink::UnitParameterRecord::TYPE_BIT, true);
    parameters.SetFlag(headlink::UnitParameterRecord::PEARSONEN_BIT, true);
    parameters.VIEWDATARANGE_MAX = 2000;
    parameters.VIEWDATARANGE_MIN = 0;
    parameters.PERCENTAGE = 10;
    parameters.ALLOWEDTHRES_HIGH = 100;
    parameters.ALLOWEDTHRES_LOW = 100;
    parameters.PEARSONTHRES = 0.9;
    parameters.USERGAIN = 7;
    const auto parameterBytes = parameters.Encode();

    headlink::UnitTable table;
    // Units are laid out row by row; with no units the loop never runs, so cols = 0 never divides.
    // In a 2 x 3 station unit 4 sits at row 1, column 1, on board 0, output 4.
    for (int n = 0; n < unitCount; ++n) {
        headlink::UnitTableEntry& entry = table.entries[static_cast<std::size_t>(n)];
        entry.ROW = static_cast<std::uint8_t>(n / cols);
        entry.COL = static_cast<std::uint8_t>(n % cols);
        entry.CHANNELNUMBER = static_cast<std::uint8_t>(channelNumber);
        // ADDRESS is the board's index in EXPANDBOARDADDRESS, while the SimUnit below holds the
        // bus address itself (0x70 + index), so the two must stay in step.
        entry.ADDRESS = static_cast<std::uint8_t>(n / 8);
        entry.CHANNEL = static_cast<std::uint8_t>(n % 8);

        SimUnit unit;
        unit.boardAddress = static_cast<std::uint8_t>(0x70 + n / 8);
        unit.output = static_cast<std::uint8_t>(n % 8);
        unit.channels = sensorChannels;
        std::array<std::uint16_t, 64> high{}, low{};
        for (int c = 0; c < sensorChannels; ++c) {
            const auto i = static_cast<std::size_t>(c);
            unit.baseline[i] = BaselineValue(n, c);
            // Thresholds are the baseline ±10% with integer division: 1360 gives 1496 and 1224.
            // Channels past sensorChannels keep 0 in the baseline and in both thresholds.
            high[i] = static_cast<std::uint16_t>(unit.baseline[i] * 11 / 10);
            low[i] = static_cast<std::uint16_t>(unit.baseline[i] * 9 / 10);
        }
        // The index in units_ equals n, the unit number the table and the memory areas use;
        // nothing is prepared for CMD_UNIT_RECEIVE yet.
        head->units_.push_back({unit, {}});

        auto& memory = head->memory_;
        PutU16Array(memory, headlink::UnitAreaAddress(n, headlink::kReferenceOffset),
                    unit.baseline);
        PutU16Array(memory, headlink::UnitAreaAddress(n, headlink::kThresholdHighOffset), high);
        PutU16Array(memory, headlink::UnitAreaAddress(n, headlink::kThresholdLowOffset), low);
        // MASK stays 0: every channel in use.
        const std::size_t order = headlink::UnitAreaAddress(n, headlink::kChannelOrderOffset);
        // An identity channel order for all 64 slots, however many channels the unit has.
        for (std::size_t c = 0; c < 64; ++c) memory[order + c] = static_cast<std::uint8_t>(c);
        std::copy(parameterBytes.begin(), parameterBytes.end(),
                  memory.begin() + headlink::UnitAreaAddress(n, headlink::kUnitParameterOffset));
    }
    // Encoded once, after every entry is filled; entries past unitCount keep UnitTableEntry's
    // defaults.
    const auto tableBytes = table.Encode();
    std::copy(tableBytes.begin(), tableBytes.end(),
              head->memory_.begin() + headlink::kUnitTableAddress);
    return head;
}

// --- head content ---

std::array<std::uint8_t, 64> SimHead::Block(std::uint8_t block) const {
    std::lock_guard lock(mutex_);
    // The index is a uint8_t and blocks_ holds 256 blocks, so every block number is in range.
    return blocks_[block];
}

void SimHead::SetBlock(std::uint8_t block, const std::array<std::uint8_t, 64>& bytes) {
    std::lock_guard lock(mutex_);
    blocks_[block] = bytes;
}

std::vector<std::uint8_t> SimHead::Memory(std::uint16_t address, std::size_t length) const {
    std::lock_guard lock(mutex_);
    // A read running past the top is shortened rather than refused: with the field's 65536 bytes,
    // 100 bytes asked at 0xFFF0 give 16.
    const std::size_t n = std::min(length, memory_.size() - address);  // clipped at the top
    return {memory_.begin() + address, memory_.begin() + static_cast<std::ptrdiff_t>(address + n)};
}

void SimHead::SetMemory(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    // Bytes that would land past the top are dropped, clipped the same way Memory clips.
    const std::size_t n = std::min(bytes.size(), memory_.size() - address);  // clipped at the top
    std::copy_n(bytes.begin(), n, memory_.begin() + address);
}

headlink::ConfigRecord SimHead::Config() const {
    std::lock_guard lock(mutex_);
    // Only the first kSize bytes are decoded; the tail after them is not part of the record.
    return headlink::ConfigRecord::Decode(
        std::span<const std::uint8_t, headlink::ConfigRecord::kSize>(
            blocks_[headlink::BLOCK_CONFIG].data(), headlink::ConfigRecord::kSize));
}

void SimHead::SetConfig(const headlink::ConfigRecord& config) {
    std::lock_guard lock(mutex_);
    // Rewrites only the record's bytes, so the factory tail after them survives.
    config.Encode(std::span<std::uint8_t, headlink::ConfigRecord::kSize>(
        blocks_[headlink::BLOCK_CONFIG].data(), headlink::ConfigRecord::kSize));
}

headlink::IoRecord SimHead::Io() const {
    std::lock_guard lock(mutex_);
    return io_;
}

headlink::FirmwareInfoRecord SimHead::FirmwareInfo() const {
    std::lock_guard lock(mutex_);
    return firmware_;
}

void SimHead::SetFirmwareInfo(const headlink::FirmwareInfoRecord& info) {
    std::lock_guard lock(mutex_);
    firmware_ = info;
}

void SimHead::SetDeviceType(const std::string& type) {
    std::lock_guard lock(mutex_);
    // Read-modify-write of the info block, so fields other than the device type keep their bytes.
    headlink::BlockInfo info{blocks_[headlink::BLOCK_INFO]};
    info.SetDeviceType(type);
    blocks_[headlink::BLOCK_INFO] = info.bytes;
}

void SimHead::SetLogoKeyword(const std::string& keyword) {
    std::lock_guard lock(mutex_);
    // The same read-modify-write as SetDeviceType, changing only the logo keyword.
    headlink::BlockInfo info{blocks_[headlink::BLOCK_INFO]};
    info.SetLogoKeyword(keyword);
    blocks_[headlink::BLOCK_INFO] = info.bytes;
}

// --- units ---

SimHead::UnitState& SimHead::UnitAtLocked(int index) {
    // Callers hold mutex_; an out-of-range index throws, and the caller's lock_guard releases the
    // lock as the exception unwinds.
    if (index < 0 || index >= static_cast<int>(units_.size()))
        throw std::out_of_range("no such simulated unit");
    return units_[static_cast<std::size_t>(index)];
}

const SimHead::UnitState& SimHead::UnitAtLocked(int index) const {
    if (index < 0 || index >= static_cast<int>(units_.size()))
        throw std::out_of_range("no such simulated unit");
    return units_[static_cast<std::size_t>(index)];
}

int SimHead::UnitCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(units_.size());
}

SimUnit SimHead::Unit(int index) const {
    std::lock_guard lock(mutex_);
    return UnitAtLocked(index).unit;
}

void SimHead::SetUnit(int index, const SimUnit& unit) {
    std::lock_guard lock(mutex_);
    UnitAtLocked(index).unit = unit;
}

// The new unit gets the next index; nothing is written to memory or to the unit table for it.
int SimHead::AddUnit(const SimUnit& unit) {
    std::lock_guard lock(mutex_);
    units_.push_back({unit, {}});
    return static_cast<int>(units_.size()) - 1;
}

void SimHead::SetStuckChannel(int unit, int channel, std::uint16_t value) {
    std::lock_guard lock(mutex_);
    // The channel is checked before the unit; setting a channel again replaces its value.
    if (channel < 0 || channel >= 64) throw std::out_of_range("a unit has channels 0..63");
    UnitAtLocked(unit).unit.stuckChannels[channel] = value;
}

void SimHead::ClearStuckChannels(int unit) {
    std::lock_guard lock(mutex_);
    UnitAtLocked(unit).unit.stuckChannels.clear();
}

void SimHead::SetUnitAllZero(int unit, bool allZero) {
    std::lock_guard lock(mutex_);
    UnitAtLocked(unit).unit.allZero = allZero;
}

}  // namespace headsim
