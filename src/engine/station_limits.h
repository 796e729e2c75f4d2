#pragma once
// How much of a station the program holds.
namespace engine {

inline constexpr int kMaxChannels = 64;       // channel slots per unit
inline constexpr int kMaxGridRows = 9;        // the loader accepts rows <= 9 ...
inline constexpr int kMaxGridCols = 9;        // ... columns <= 9 ...
inline constexpr int kMaxUnits = 64;          // ... and rows x columns <= 64 (the unit table)

constexpr bool LayoutAccepted(int rows, int cols) {
    return rows >= 0 && cols >= 0 && rows <= kMaxGridRows && cols <= kMaxGridCols &&
           rows * cols <= kMaxUnits;
}

}  // namespace engine
