#include <gtest/gtest.h>

#include "codecs/ico_writer.h"
#include "tests/support/writer_fixtures.h"

using namespace velmoran::codecs;
using velmoran::test::Picture;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes icoBytes(const Picture& p, int depth, bool transparent) {
    MemorySink sink;
    Result r = SaveAsIco(p.raster(), IcoOptions{depth, transparent}, sink);
    EXPECT_TRUE(r) << r.message;
    return sink.bytes;
}

struct Layout {
    int depth;
    std::size_t fileSize, colourAt, maskAt;
    std::uint8_t colourCount;
};
constexpr Layout kLayouts[] = {{4, 766, 126, 638, 16}, {8, 2238, 1086, 2110, 255}, {24, 3262, 62, 3134, 0}};

Bytes slice(const Bytes& b, std::size_t from, std::size_t to) {
    return Bytes(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(to));
}

}  // namespace

TEST(IcoWriter, DirectoryAndLayout) {
    const Bytes directory24 = {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x20, 0x20, 0x00, 0x00, 0x00,
                               0x00, 0x18, 0x00, 0xA8, 0x0C, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00};
    EXPECT_EQ(slice(icoBytes(Picture(32, 32, 0x336699), 24, true), 0, 22), directory24);
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.depth);
        Bytes file = icoBytes(Picture(32, 32, 0x336699), l.depth, true);
        ASSERT_EQ(file.size(), l.fileSize);
        EXPECT_EQ(file[8], l.colourCount);
        EXPECT_EQ(file[12], l.depth);
        EXPECT_EQ(file[14] | file[15] << 8, int(l.fileSize - 22));
        EXPECT_EQ(slice(file, 22, 34), (Bytes{40, 0, 0, 0, 32, 0, 0, 0, 64, 0, 0, 0}));  // biHeight 64
        EXPECT_EQ(file[36], l.depth);
        EXPECT_EQ(file[42] | file[43] << 8, int(l.maskAt - l.colourAt));  // biSizeImage: colours alone
    }
    Bytes file8 = icoBytes(Picture(32, 32), 8, false);
    EXPECT_EQ(slice(file8, 62 + 4 * 215, 62 + 4 * 216), (Bytes{255, 255, 255, 0}));  // cube table
}

TEST(IcoWriter, AllWhiteTransparentAndOpaque) {
    Picture white(32, 32, 0xFFFFFF);
    Bytes clear = icoBytes(white, 4, true);
    EXPECT_EQ(slice(clear, 126, 638), Bytes(512, 0x00));
    EXPECT_EQ(slice(clear, 638, 766), Bytes(128, 0xFF));
    Bytes opaque = icoBytes(white, 4, false);
    EXPECT_EQ(slice(opaque, 126, 638), Bytes(512, 0xFF));
    EXPECT_EQ(slice(opaque, 638, 766), Bytes(128, 0x00));
}

TEST(IcoWriter, MaskMarksExactlyWhitePixels) {
    Picture p(32, 32, 0x000000);
    p.at(0, 0) = 0xFFFFFF;
    p.at(9, 0) = 0xFFFFFE;   // not white
    p.at(31, 31) = 0xFFFFFF;
    const auto mask = ico::AndMask(p.raster(), true);
    Bytes expected(128, 0);
    expected[124] = 0x80;  // top row is stored last, its left pixel in the top bit
    expected[3] = 0x01;    // bottom row first, right-most pixel in the low bit
    EXPECT_EQ(Bytes(mask.begin(), mask.end()), expected);
    EXPECT_EQ(ico::AndMask(p.raster(), false), (std::array<std::uint8_t, 128>{}));
}

TEST(IcoWriter, OnlyMaskedPixelsLoseTheirColour) {
    // White at (0,0) becomes transparent; near-white pixels map to the white
    // palette entry but stay opaque and white.
    Picture p(32, 32, 0x000000);
    p.at(0, 0) = 0xFFFFFF;
    p.at(1, 0) = 0xEBEBEB;
    p.at(2, 0) = 0xFFFFFE;
    struct Case {
        int depth;
        Bytes topRowStart;  // the first bytes of the top row's colours
    };
    const Case cases[] = {
        {24, {0, 0, 0, 0xEB, 0xEB, 0xEB, 0xFE, 0xFF, 0xFF}},
        {8, {0, 215, 215}},
        {4, {0x0F, 0xF0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const Layout& l = *std::find_if(std::begin(kLayouts), std::end(kLayouts), [&](const Layout& x) { return x.depth == c.depth; });
        Bytes file = icoBytes(p, c.depth, true);
        const std::size_t topRow = l.colourAt + 31 * (l.maskAt - l.colourAt) / 32;
        EXPECT_EQ(slice(file, topRow, topRow + c.topRowStart.size()), c.topRowStart);
        EXPECT_EQ(file[l.maskAt + 124], 0x80);

        QImage image = velmoran::test::decode(file, "ICO");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0u);
        if (c.depth != 24) {
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);  // Qt reads no mask for 24 bits
        }
        EXPECT_EQ(image.pixel(1, 0), c.depth == 24 ? 0xFFEBEBEBu : 0xFFFFFFFFu);
        EXPECT_EQ(image.pixel(2, 0), c.depth == 24 ? 0xFFFFFFFEu : 0xFFFFFFFFu);
        EXPECT_EQ(image.pixel(3, 0), 0xFF000000u);
    }
}

TEST(IcoWriter, RoundTripsThroughQt) {
    // Colours every depth holds exactly. Qt applies the mask of 8- and 4-bit
    // icons only; at 24 bits a masked pixel shows its colour 0.
    Picture p = velmoran::test::asymmetricPicture(32, 32, {0xFFFFFF, 0x00FFFF, 0xFFFF00, 0x000000});
    for (int depth : {24, 8, 4}) {
        for (bool transparent : {true, false}) {
            SCOPED_TRACE(std::to_string(depth) + (transparent ? " transparent" : " opaque"));
            QImage image = velmoran::test::decode(icoBytes(p, depth, transparent), "ICO").convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(image.size(), QSize(32, 32));
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 32; ++x) {
                    const bool masked = transparent && p.at(x, y) == 0xFFFFFF;
                    const QRgb want = !masked ? 0xFF000000 | p.at(x, y) : depth == 24 ? 0xFF000000 : 0;
                    ASSERT_EQ(image.pixel(x, y), want) << x << "," << y;
                }
            }
        }
    }
}
