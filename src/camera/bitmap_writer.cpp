/*
 * Encodes a BGR picture as an uncompressed 24-bit BMP in memory and writes it to a file. Rows are
 * padded to four bytes and stored bottom-up. Bad or oversized input gives an empty buffer, and the
 * writer treats that as failure.
 */
#include "camera/bitmap_writer.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>

namespace camera {
namespace {

void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// Each 3-byte-per-pixel row is rounded up to a multiple of 4. For example, width 5 gives 15 bytes,
// which becomes 16.
std::size_t BitmapRowSize(int width) {
    return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
}

std::vector<std::uint8_t> EncodeBitmap(const BgrPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return {};
    const auto width = static_cast<std::size_t>(picture.width);
    const auto height = static_cast<std::size_t>(picture.height);
    const std::size_t pixelRow = width * 3;
    if (picture.stride < pixelRow) return {};
    // Dividing first avoids overflow, and the second check then cannot underflow. Together they
    // make sure the first height-1 rows fit and the last row still holds pixelRow bytes.
    if (picture.bytes.size() / picture.stride < height - 1 ||
        picture.bytes.size() - picture.stride * (height - 1) < pixelRow)
        return {};
    const std::size_t rowSize = BitmapRowSize(picture.width);
    // Keeps the file size within the 32-bit size field of the header.
    if (height > (std::numeric_limits<std::uint32_t>::max() - kBitmapHeaderSize) / rowSize) return {};
    const std::size_t pixelBytes = rowSize * height;

    std::vector<std::uint8_t> file(kBitmapHeaderSize + pixelBytes, 0);
    std::uint8_t* h = file.data();
    // The standard BMP file header, then a 40-byte info header: width, height, one plane and 24
    // bits per pixel. The fields are little-endian.
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, static_cast<std::uint32_t>(file.size()));
    Put32(h + 10, static_cast<std::uint32_t>(kBitmapHeaderSize));
    Put32(h + 14, 40);
    Put32(h + 18, static_cast<std::uint32_t>(picture.width));
    Put32(h + 22, static_cast<std::uint32_t>(picture.height));
    Put16(h + 26, 1);
    Put16(h + 28, 24);
    std::uint8_t* out = h + kBitmapHeaderSize;
    // A positive height means bottom-up in BMP, so the last picture row is written first. The
    // padding bytes stay zero.
    for (std::size_t row = height; row-- > 0; out += rowSize)
        std::memcpy(out, picture.bytes.data() + row * picture.stride, pixelRow);
    return file;
}

bool WriteBitmapFile(const std::filesystem::path& path, const BgrPicture& picture) {
    const std::vector<std::uint8_t> file = EncodeBitmap(picture);
    if (file.empty()) return false;
    bool written = false;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // If the file cannot be opened, nothing is removed.
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        out.close();
        written = static_cast<bool>(out);
    }
    // A failed write or close leaves a partial file, which is removed. A removal error is ignored.
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return written;
}

}  // namespace camera
