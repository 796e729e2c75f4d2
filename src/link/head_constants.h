#pragma once
// Fixed facts of the test head and its link.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace headlink {

inline constexpr std::uint16_t kHeadVendorId = 0x04B4;
inline constexpr std::uint16_t kHeadProductId = 0xE006;
inline constexpr char kHeadProduct[] = "ProbeLinkHubV4";

// The manufacturer string and the option access code differ between lines of heads: they are
// the station's configuration (HeadIdentity in usb_channel.h), not constants of the program.
inline constexpr std::size_t kOptionAccessCodeLength = 10;  // two letters, eight digits

// A read gives up after this long, so a silent head never holds a thread for good.
inline constexpr std::chrono::milliseconds kReadTimeout{1000};

}  // namespace headlink
