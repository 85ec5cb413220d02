#include <gtest/gtest.h>

#include "codecs/capture.h"
#include "tests/support/writer_fixtures.h"

using namespace velmoran::codecs;
using velmoran::test::Picture;

TEST(Capture, RowAndImageSizes) {
    struct Case {
        int width, height, depth;
        int capturedWidth;
        std::size_t rowSize, imageSize;
    };
    const Case cases[] = {
        {101, 50, 24, 100, 300, 15000},  // odd width loses its last column
        {102, 10, 24, 102, 308, 3080},   // 3 x 102 = 306, padded
        {102, 10, 8, 102, 104, 1040},
        {102, 10, 4, 102, 52, 520},
        {8, 1, 4, 8, 4, 4},
        {2, 1, 4, 2, 4, 4},
        {3, 3, 8, 2, 4, 12},
        {10, 2, 2, 10, 8, 16},  // depth 2 captures at 4 bits
    };
    for (const Case& c : cases) {
        Picture p(c.width, c.height, 0x123456);
        CapturedBitmap b = CaptureBitmap(p.raster(), c.depth);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.depth));
        EXPECT_EQ(b.width, c.capturedWidth);
        EXPECT_EQ(b.height, c.height);
        EXPECT_EQ(b.RowSize, c.rowSize);
        EXPECT_EQ(b.ImageSize, c.imageSize);
        EXPECT_EQ(b.Bits.size(), c.imageSize);
        const BitmapInfoHeader& h = b.header();
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.capturedWidth);
        EXPECT_EQ(h.biHeight, c.height);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, c.depth == 2 ? 4 : c.depth);
        EXPECT_EQ(h.biSizeImage, c.imageSize);
    }
}

TEST(Capture, NearestPaletteColour) {
    struct Case {
        std::uint32_t rgb;
        int cube, vga;
    };
    const Case cases[] = {
        {0x000000, 0, 0},     // black takes index 0, not the black entries 216..255
        {0xFF0000, 5, 9},     // pure red
        {0xFFFFFF, 215, 15},  // white
        {0x0000FF, 180, 12},  // pure blue: blue is the cube's outer loop
        {0x00FF00, 30, 10},
        {0x401A4D, 1 * 1 + 6 * 1 + 36 * 2, 4},  // 64,26,77 -> levels 1,1,2; nearest of the 16 is navy
        {0xEBEBEB, 215, 15},  // near-white maps to white
        {0x400000, 1, 0},     // 64,0,0: black and maroon tie at 64^2, the lower index wins
        {0xA0A0A0, 3 + 6 * 3 + 36 * 3, 7},  // 160: grey 128 and silver 192 tie at 3 * 32^2, the lower index wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb);
        EXPECT_EQ(nearestCubeIndex(c.rgb), c.cube);
        EXPECT_EQ(nearestVgaIndex(c.rgb), c.vga);
    }
}

// Smallest squared distance, ties to the lowest index, by searching every entry.
int nearestBySearch(const RgbQuad* table, int count, int r, int g, int b) {
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < count; ++i) {
        int dr = r - table[i].red, dg = g - table[i].green, db = b - table[i].blue;
        if (dr * dr + dg * dg + db * db < bestDistance) bestDistance = dr * dr + dg * dg + db * db, best = i;
    }
    return best;
}

TEST(Capture, NearestColourAgreesWithAFullSearch) {
    const RgbQuad* vga = vgaColorTable().data();
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b)
                ASSERT_EQ(nearestVgaIndex(std::uint32_t(r << 16 | g << 8 | b)), nearestBySearch(vga, 16, r, g, b))
                    << r << "," << g << "," << b;
    const RgbQuad* cube = cubeColorTable().data();
    for (int r = 0; r < 256; r += 5)
        for (int g = 1; g < 256; g += 3)
            for (int b = 2; b < 256; b += 2)
                ASSERT_EQ(nearestCubeIndex(std::uint32_t(r << 16 | g << 8 | b)), nearestBySearch(cube, 256, r, g, b))
                    << r << "," << g << "," << b;
}

TEST(Capture, ColourTables) {
    const auto& cube = cubeColorTable();
    for (int n = 0; n < 216; ++n) {
        EXPECT_EQ(cube[n].blue, 51 * (n / 36));
        EXPECT_EQ(cube[n].green, 51 * (n / 6 % 6));
        EXPECT_EQ(cube[n].red, 51 * (n % 6));
        EXPECT_EQ(cube[n].reserved, 0);
    }
    for (int n = 216; n < 256; ++n) EXPECT_EQ(cube[n].red | cube[n].green | cube[n].blue, 0);
    const auto& vga = vgaColorTable();
    EXPECT_EQ(vga[1].red, 128);  // maroon
    EXPECT_EQ(vga[1].blue, 0);
    EXPECT_EQ(vga[4].blue, 128);  // navy
    EXPECT_EQ(vga[8].green, 192);
    EXPECT_EQ(vga[12].blue, 255);
    EXPECT_EQ(vga[12].red, 0);
}

TEST(Capture, PixelLayoutBottomUpWithZeroFiller) {
    // 3 x 2: red green | blue white on top of black black; the third column drops.
    Picture p(3, 2);
    p.at(0, 0) = 0xFF0000;
    p.at(1, 0) = 0x00FF00;
    p.at(2, 0) = 0x0000FF;
    p.at(0, 1) = 0x102030;
    p.at(1, 1) = 0xFFFFFF;
    p.at(2, 1) = 0xFFFFFF;

    CapturedBitmap c24 = CaptureBitmap(p.raster(), 24);
    const std::vector<std::uint8_t> bits24 = {0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0, 0,   // bottom row first
                                              0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0};
    EXPECT_EQ(c24.Bits, bits24);

    CapturedBitmap c8 = CaptureBitmap(p.raster(), 8);
    const std::vector<std::uint8_t> bits8 = {0 + 6 * 1 + 36 * 1, 215, 0, 0, 5, 30, 0, 0};
    EXPECT_EQ(c8.Bits, bits8);
    EXPECT_EQ(c8.Info8.colors[215].red, 255);

    CapturedBitmap c4 = CaptureBitmap(p.raster(), 4);
    const std::vector<std::uint8_t> bits4 = {0x0F, 0, 0, 0, 0x9A, 0, 0, 0};  // left pixel in the high nibble
    EXPECT_EQ(c4.Bits, bits4);
    EXPECT_EQ(c4.Info4.colors[15].green, 255);
}

TEST(Capture, StrideAndTopByteIgnored) {
    // A raster view into a wider buffer, with junk in the unused top byte.
    std::vector<std::uint32_t> buffer = {0xAAFF0000, 0x1100FF00, 0xDEADBEEF,
                                         0x000000FF, 0xFFFFFFFF, 0xDEADBEEF};
    Raster r{buffer.data(), 2, 2, 3};
    CapturedBitmap c = CaptureBitmap(r, 8);
    const std::vector<std::uint8_t> bits = {180, 215, 0, 0, 5, 30, 0, 0};
    EXPECT_EQ(c.Bits, bits);
}

TEST(Capture, TooSmallGivesEmptyCapture) {
    for (auto [w, h] : {std::pair{1, 5}, {0, 0}, {4, 0}}) {
        Picture p(w, h);
        CapturedBitmap c = CaptureBitmap(p.raster(), 24);
        EXPECT_EQ(c.ImageSize, 0u);
        EXPECT_TRUE(c.Bits.empty());
    }
}
