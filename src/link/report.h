#pragma once
// The fixed-size HID reports exchanged with the test head.
#include <array>
#include <cstddef>
#include <cstdint>

namespace headlink {

inline constexpr std::size_t kReportLength = 65;   // report id 0 + 64 payload bytes
inline constexpr std::size_t kPayloadLength = 64;

// Byte 0 is the report id (always 0 here), bytes 1..64 the payload.
using Report = std::array<std::uint8_t, kReportLength>;
using Payload = std::array<std::uint8_t, kPayloadLength>;

}  // namespace headlink
