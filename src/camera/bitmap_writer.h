#pragma once
// Snapshot files: uncompressed 24-bit bitmaps. Standard library only.
//
// Layout (little-endian): a 14-byte file header ("BM", file size, 0, pixel offset 54), a 40-byte
// information header (size 40, width, positive height, 1 plane, 24 bits per pixel, the rest 0),
// then the rows bottom-up as blue, green, red bytes, each row padded with zeros to a multiple of
// 4 bytes. The file size is the pixel bytes + 54.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace camera {

inline constexpr std::size_t kBitmapHeaderSize = 54;

// A picture in memory: `height` rows of `stride` bytes, top row first, each starting with
// `width` pixels of blue, green, red.
struct BgrPicture {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::span<const std::uint8_t> bytes;
};

// Bytes of one padded row in the file.
std::size_t BitmapRowSize(int width);

// The whole file; empty when the picture is empty, inconsistent or too large for the format.
std::vector<std::uint8_t> EncodeBitmap(const BgrPicture& picture);

// Creates or overwrites `path` with the picture. False when the picture cannot be encoded or the
// file cannot be created or completely written; an incomplete file is removed.
bool WriteBitmapFile(const std::filesystem::path& path, const BgrPicture& picture);

}  // namespace camera
