/*
 * Checks the BMP writer by saving small pictures into memory and examining the bytes. Sizes and
 * offsets are read back from the header fields, one tiny 4-bit file is compared byte by byte, and
 * many sizes at 24, 8 and 4 bits are decoded through Qt and compared with their source. The tests
 * share only the constant palettes and helpers, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "codecs/bmp_writer.h"
#include "tests/support/writer_fixtures.h"

using namespace velmoran::codecs;
using velmoran::test::cubeColours;
using velmoran::test::Picture;

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failed save
// the caller still gets whatever bytes were written.
std::vector<std::uint8_t> bmpBytes(const Picture& p, int depth) {
    MemorySink sink;
    Result r = SaveAsBmp(p.raster(), BmpOptions{depth}, sink);
    EXPECT_TRUE(r) << r.message;
    return sink.bytes;
}

std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Lowest byte first. The top byte is made unsigned before the shift, since 0x80 << 24 does not
    // fit a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

const std::vector<std::uint32_t> kVgaColours = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

std::vector<std::uint32_t> anyColours() {
    std::vector<std::uint32_t> colours;
    std::uint32_t seed = 99;
    // The product wraps at 32 bits, and the shift by 8 leaves a 24-bit colour. The fixed seed
    // gives the same list on each run.
    for (int i = 0; i < 64; ++i) colours.push_back((seed = seed * 1664525u + 1013904223u) >> 8);
    return colours;
}

}  // namespace

TEST(BmpWriter, FileSizesAndOffsets) {
    struct Case {
        int width, height, depth;
        std::uint32_t fileSize, offset, imageSize;
    };
    // Width 101 is cut to 100, so 300 bytes x 50 rows = 15000, plus 54 of headers. At 8 bits a row
    // of 102 is padded to 104, and 256 colours of 4 bytes move the offset to 54 + 1024 = 1078.
    const Case cases[] = {
        {101, 50, 24, 15054, 54, 15000},
        {102, 10, 8, 2118, 1078, 1040},
        {102, 10, 4, 638, 118, 520},
        {8, 1, 4, 122, 118, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.depth));
        auto bytes = bmpBytes(Picture(c.width, c.height, 0x336699), c.depth);
        ASSERT_EQ(bytes.size(), c.fileSize);
        EXPECT_EQ(u32At(bytes, 2), c.fileSize);
        EXPECT_EQ(u32At(bytes, 10), c.offset);
        EXPECT_EQ(u32At(bytes, 34), c.imageSize);  // biSizeImage
    }
}

TEST(BmpWriter, HeaderBytesOfA4BitPicture) {
    Picture p(8, 1, 0xFF0000);
    p.at(7, 0) = 0xFFFFFF;
    auto bytes = bmpBytes(p, 4);
    const std::vector<std::uint8_t> head = {
        'B', 'M', 0x7A, 0, 0, 0, 0, 0, 0, 0, 0x76, 0, 0, 0,  // file header
        40, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 1, 0, 4, 0,    // size, width, height, planes, bits
        0, 0, 0, 0, 4, 0, 0, 0,                              // compression, image size
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0x00, 0x00, 0x80, 0,                     // colour 0 black, colour 1 maroon (b, g, r, 0)
    };
    ASSERT_EQ(bytes.size(), 122u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 62), head);
    // One nibble per pixel, the left one high: seven reds of index 9, then white of index 15.
    const std::vector<std::uint8_t> pixels = {0x99, 0x99, 0x99, 0x9F};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 118, bytes.end()), pixels);
}

TEST(BmpWriter, RoundTripsExactlyThroughQt) {
    struct Depth {
        int bits;
        std::vector<std::uint32_t> palette;
    };
    // Each depth gets colours it can hold exactly, so no rounding to a palette can hide a
    // misplaced pixel.
    const Depth depths[] = {{24, anyColours()}, {8, cubeColours()}, {4, kVgaColours}};
    std::vector<std::pair<int, int>> sizes = {{101, 50}, {333, 257}};
    for (int w = 2; w <= 17; ++w)
        for (int h = 1; h <= 17; ++h) sizes.emplace_back(w, h);
    for (const Depth& d : depths) {
        for (auto [w, h] : sizes) {
            Picture p = velmoran::test::asymmetricPicture(w, h, d.palette);
            QImage image = velmoran::test::decode(bmpBytes(p, d.bits), "BMP");
            std::string diff = velmoran::test::comparePixels(image, p);
            ASSERT_EQ(diff, "") << w << "x" << h << " at " << d.bits << " bits";
        }
    }
}

TEST(BmpWriter, ReportsCompletion) {
    std::vector<int> seen;
    MemorySink sink;
    ASSERT_TRUE(SaveAsBmp(Picture(4, 4).raster(), {}, sink, [&](int p) { seen.push_back(p); }));
    EXPECT_EQ(seen, std::vector<int>{100});
}
