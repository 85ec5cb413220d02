// Stretching: area averages when shrinking, bilinear when enlarging, no
// flips or channel swaps, memory reused between calls.

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

#include "imaging/resample.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

QImage greyRow(const std::vector<int>& values) {
    QImage image(int(values.size()), 1, QImage::Format_RGB32);
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, 0, qRgb(values[x], values[x], values[x]));
    return image;
}

std::vector<int> greys(const QImage& image) {
    std::vector<int> out;
    for (int x = 0; x < image.width(); ++x) out.push_back(qRed(image.pixel(x, 0)));
    return out;
}

TEST(Resample, OneRowTable) {
    struct Case {
        const char* what;
        std::vector<int> source;
        int width;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"halving averages pairs", {0, 100, 200, 255}, 2, {50, 228}},
        {"a third: each target covers 1.5 sources", {0, 90, 180}, 2, {30, 150}},
        {"to one pixel: the mean", {10, 20, 30, 40, 50}, 1, {30}},
        {"doubling interpolates between centres", {0, 255}, 4, {0, 64, 191, 255}},
        {"same size: untouched", {7, 8, 9}, 3, {7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(greys(resample(greyRow(c.source), QSize(c.width, 1))), c.expected);
    }
}

TEST(Resample, CheckerboardShrinksToItsMeanGrey) {
    QImage board(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    QImage out = resample(board, QSize(4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(out.pixel(x, y), qRgb(128, 128, 128));
}

TEST(Resample, KeepsOrientationAndChannelsWhenStretchedUnevenly) {
    // Shrink across, enlarge down: a custom size that changes the shape.
    QImage out = resample(test::markedPicture(80, 40), QSize(40, 120));
    ASSERT_EQ(out.size(), QSize(40, 120));
    ASSERT_EQ(out.format(), QImage::Format_RGB32);
    EXPECT_EQ(out.pixel(2, 5), qRgb(0, 255, 0));
    EXPECT_EQ(out.pixel(15, 100), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(35, 60), qRgb(0, 0, 255));
}

TEST(Resample, TransparencyIsTakenOverWhite) {
    QImage icon(4, 4, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    icon.setPixel(0, 0, qRgba(255, 0, 0, 255));
    QImage out = resample(icon, QSize(4, 4));
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(3, 3), qRgb(255, 255, 255));
}

// Kept transparency is stretched by coverage: the colour of a fully
// transparent pixel never bleeds into its neighbours, shrinking or growing.
TEST(Resample, KeptTransparencyIsStretchedByCoverage) {
    QImage half(4, 1, QImage::Format_ARGB32);  // opaque red, then transparent green
    for (int x = 0; x < 4; ++x) half.setPixel(x, 0, x < 2 ? qRgba(255, 0, 0, 255) : qRgba(0, 255, 0, 0));
    struct Case {
        const char* what;
        QSize size;
        int x;
        int alpha;  // expected, with pure red as its colour
    };
    const Case cases[] = {
        {"shrunk to one pixel", {1, 1}, 0, 128},
        {"shrunk by two, opaque side", {2, 1}, 0, 255},
        {"shrunk by two, clear side", {2, 1}, 1, 0},
        {"grown, across the edge", {8, 1}, 4, 64},
        {"at its own size", {4, 1}, 1, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage out = resample(half, c.size, true);
        ASSERT_TRUE(out.hasAlphaChannel());
        const QRgb p = out.convertToFormat(QImage::Format_ARGB32).pixel(c.x, 0);
        EXPECT_NEAR(qAlpha(p), c.alpha, 1);
        if (c.alpha > 0) {
            EXPECT_EQ(qRed(p), 255);
            EXPECT_EQ(qGreen(p), 0);
        }
    }
    // An opaque source stays RGB32 when transparency is kept, as without.
    EXPECT_EQ(resample(test::markedPicture(8, 8), QSize(4, 4), true).format(), QImage::Format_RGB32);
    EXPECT_EQ(resample(half, QSize(2, 1)).pixel(1, 0), qRgb(255, 255, 255));
}

TEST(Resample, ReusesTheTargetBufferAndRefusesEmptySizes) {
    const QImage source = test::markedPicture(50, 30);
    QImage target;
    ASSERT_TRUE(resampleInto(source, QSize(10, 6), target));
    const uchar* bits = target.constBits();
    ASSERT_TRUE(resampleInto(source.mirrored(true, false), QSize(10, 6), target));
    EXPECT_EQ(target.constBits(), bits);
    EXPECT_EQ(target.pixel(9, 5), qRgb(255, 0, 0));

    EXPECT_FALSE(resampleInto(source, QSize(0, 6), target));
    EXPECT_TRUE(resample(QImage(), QSize(3, 3)).isNull());
}

}  // namespace
