// The snapshot file format, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "camera/bitmap_writer.h"
#include "support/temp_names.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BitmapWriter, TwoByTwoPictureMatchesAHandBuiltFile) {
    // Top row: blue pixel, green pixel; bottom row: red pixel, white pixel; 2 bytes of row gap.
    const Bytes picture = {
        0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xEE, 0xEE,
        0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
    };
    const Bytes expected = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header: size 54 + 2 rows of 8
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,  // size, width, height, planes, bits
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,  // bottom row first, padded to 8 bytes
        0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0, 0,
    };
    EXPECT_EQ(camera::EncodeBitmap({2, 2, 8, picture}), expected);
}

TEST(BitmapWriter, RowsArePaddedToFourBytes) {
    for (const auto& [width, rowSize] : {std::pair{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {640, 1920}}) {
        SCOPED_TRACE(width);
        const Bytes pixels(std::size_t(width) * 3 * 3, 0x5A);
        const Bytes file = camera::EncodeBitmap({width, 3, std::size_t(width) * 3, pixels});
        ASSERT_EQ(file.size(), 54 + std::size_t(rowSize) * 3);
        EXPECT_EQ(file[2] | file[3] << 8 | file[4] << 16, int(file.size()));
        for (int row = 0; row < 3; ++row)
            for (int i = width * 3; i < rowSize; ++i) EXPECT_EQ(file[54 + row * rowSize + i], 0);
    }
}

TEST(BitmapWriter, RefusesPicturesItCannotRead) {
    const Bytes pixels(12, 0);
    EXPECT_TRUE(camera::EncodeBitmap({0, 2, 6, pixels}).empty());
    EXPECT_TRUE(camera::EncodeBitmap({2, 0, 6, pixels}).empty());
    EXPECT_TRUE(camera::EncodeBitmap({2, 2, 5, pixels}).empty());     // stride shorter than a row
    EXPECT_TRUE(camera::EncodeBitmap({2, 3, 6, pixels}).empty());     // fewer bytes than rows
    EXPECT_TRUE(camera::EncodeBitmap({2, 2, 8, {pixels.data(), 13}}).empty());
    EXPECT_FALSE(camera::EncodeBitmap({2, 2, 6, pixels}).empty());
}

TEST(BitmapWriter, FileIsWrittenOrNotThere) {
    const auto folder = std::filesystem::path(testing::TempDir()) /
                        test_support::UniqueName("bitmap_writer_test_");
    std::filesystem::create_directories(folder);
    const Bytes pixels(12, 0x33);
    const auto path = folder / "grab0.bmp";
    std::ofstream(path) << "an older and longer file than the new one, which must not show through";

    ASSERT_TRUE(camera::WriteBitmapFile(path, {2, 2, 6, pixels}));
    {
        std::ifstream in(path, std::ios::binary);  // closed before the folder goes (Windows)
        const Bytes written{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(written, camera::EncodeBitmap({2, 2, 6, pixels}));
    }

    // A Chinese name (std::ofstream opens a std::filesystem::path by its wide name on Windows).
    const auto chinese = folder / std::filesystem::path(u8"\u6293\u56FE 1.bmp");  // 抓图 1.bmp
    ASSERT_TRUE(camera::WriteBitmapFile(chinese, {2, 2, 6, pixels}));
    EXPECT_EQ(std::filesystem::file_size(chinese), camera::EncodeBitmap({2, 2, 6, pixels}).size());

    EXPECT_FALSE(camera::WriteBitmapFile(folder / "missing" / "grab1.bmp", {2, 2, 6, pixels}));
    EXPECT_FALSE(camera::WriteBitmapFile(folder / "grab2.bmp", {2, 3, 6, pixels}));
    EXPECT_FALSE(std::filesystem::exists(folder / "grab2.bmp"));
    std::filesystem::remove_all(folder);
}

}  // namespace
