#pragma once
// Fixed facts of the test head and its link.
#include <chrono>
#include <cstdint>

namespace headlink {

inline constexpr std::uint16_t kHeadVendorId = 0x04B4;
inline constexpr std::uint16_t kHeadProductId = 0xE006;
inline constexpr char kHeadProduct[] = "ProbeLinkHubV4";
inline constexpr char kHeadManufacturer[] = "Sensor Test Systems";

// Ten ASCII bytes (two letters, eight digits) the head expects in every option write.
inline constexpr char kOptionAccessCode[] = "ST20180515";

// A read gives up after this long, so a silent head never holds a thread for good.
inline constexpr std::chrono::milliseconds kReadTimeout{1000};

}  // namespace headlink
