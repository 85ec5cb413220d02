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
