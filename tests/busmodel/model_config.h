#pragma once
// What the bus model puts on its bus, read from BUSMODEL_* environment variables (README.md).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "headsim/reply_faults.h"

namespace busmodel {

struct ForeignEntry {
    std::uint16_t vendorId = 0, productId = 0;
    std::string manufacturer = "Generic";  // UTF-8
    std::string product = "USB Keyboard";  // UTF-8
};

struct ModelConfig {
    int rows = 2, cols = 2;
    std::optional<std::string> manufacturer;              // UTF-8; unset: the head's own
    std::optional<std::chrono::microseconds> pollInterval;  // unset: the head's default
    std::optional<double> noise;                            // relative reading noise of every unit
    std::vector<ForeignEntry> foreign;                       // enumerated before the head
    std::vector<headsim::ReplyFault> faults;
    std::chrono::milliseconds awayAfterLeaving{500};  // unplug fault or restart command
    int staleAtOpen = 0;  // how many of the first opens of the head find a stale report waiting
    std::string countersFile;
};

// Reads the configuration through `lookup` (getenv in the library); nullopt with the reason in
// *error when a variable is set to something that does not parse.
std::optional<ModelConfig> ReadModelConfig(const std::function<const char*(const char*)>& lookup,
                                           std::string* error);

}  // namespace busmodel
