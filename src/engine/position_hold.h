#pragma once
// What holds a position's verdict back from its readings, set by whatever stands between a part
// and its test (the MES route check): Wait judges it VERDICT_WAIT (neither passed nor failed,
// so the station does not signal PASS), Fail judges it VERDICT_FAIL whatever it reads.
#include <cstdint>

namespace engine {

enum class PositionHold : std::uint8_t { None = 0, Wait = 1, Fail = 2 };

}  // namespace engine
