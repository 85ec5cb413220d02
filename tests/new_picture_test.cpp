// The new size: scale divisor or custom size, typed sizes checked, the
// picture stretched to exactly that size.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vector>

#include "platform/new_picture.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;
using velmoran::test::near;

namespace {

TEST(CustomSide, Table) {
    struct Case {
        const char* text;
        CustomSizeCheck check;
    };
    const std::vector<Case> cases = {
        {"640", CustomSizeCheck::Ok},        {" 480 ", CustomSizeCheck::Ok},
        {"640.4", CustomSizeCheck::Ok},      {"30000", CustomSizeCheck::Ok},
        {"1", CustomSizeCheck::Ok},          {"", CustomSizeCheck::NotANumber},
        {"abc", CustomSizeCheck::NotANumber}, {"64o", CustomSizeCheck::NotANumber},
        {"inf", CustomSizeCheck::NotANumber}, {"0", CustomSizeCheck::TooSmall},
        {"0.5", CustomSizeCheck::TooSmall},  {"-20", CustomSizeCheck::TooSmall},
        {"30000.6", CustomSizeCheck::TooLarge}, {"1e9", CustomSizeCheck::TooLarge},
        // Beyond the range of a 64-bit integer: refused as too large, not wrapped.
        {"1e19", CustomSizeCheck::TooLarge}, {"-1e19", CustomSizeCheck::TooSmall},
        {"1e308", CustomSizeCheck::TooLarge},
    };
    for (const Case& c : cases) EXPECT_EQ(checkCustomSide(QString::fromUtf8(c.text)), c.check) << c.text;
}

TEST(NewSize, ScaleAndCustomTable) {
    struct Case {
        QSize own;
        SizeRequest request;
        QSizeF target;
        QSize pixels;
    };
    const std::vector<Case> cases = {
        {{1023, 767}, {false, 10}, {102.3, 76.7}, {102, 77}},
        {{1023, 767}, {false, 5}, {204.6, 153.4}, {205, 153}},
        {{1023, 767}, {false, 1}, {1023, 767}, {1023, 767}},
        {{3, 2}, {false, 10}, {0.3, 0.2}, {1, 1}},  // a scaled picture keeps a pixel
        {{300, 800}, {true, 5, 640, 480}, {640, 480}, {640, 480}},
    };
    for (const Case& c : cases) {
        QSizeF target = targetSize(c.own, c.request);
        EXPECT_DOUBLE_EQ(target.width(), c.target.width());
        EXPECT_DOUBLE_EQ(target.height(), c.target.height());
        EXPECT_EQ(newPixelSize(target, c.request.custom), c.pixels);
    }
}

TEST(NewPicture, CustomSizeStretchesAPortraitPictureToLandscape) {
    QTemporaryDir dir;
    const QString path = dir.filePath("portrait.jpg");
    ASSERT_TRUE(test::writeBytes(path, test::jpegBytes(test::markedPicture(300, 800))));
    PictureLoader loader;
    NewPicture p = makeNewPicture(loader, path, SizeRequest{true, 5, 640, 480});
    ASSERT_TRUE(p.ok()) << p.source.reason;
    EXPECT_EQ(p.source.size, QSize(300, 800));
    EXPECT_EQ(p.size, QSize(640, 480));
    EXPECT_EQ(p.image.size(), QSize(640, 480));
    EXPECT_TRUE(near(p.image.pixelColor(20, 20), Qt::green));
    EXPECT_TRUE(near(p.image.pixelColor(100, 400), Qt::red));
    EXPECT_TRUE(near(p.image.pixelColor(600, 400), Qt::blue));

    NewPicture missing = makeNewPicture(loader, dir.filePath("gone.jpg"), SizeRequest{});
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.source.error, LoadError::Missing);
}

TEST(NewPicture, ASizeBeyondTheLimitAfterScalingIsRefusedWithItsReason) {
    // A strip wider than any new picture may be: at divisor 1 its new size
    // is its own, and the refusal must say why in both languages.
    QTemporaryDir dir;
    const QString path = dir.filePath("strip.bmp");
    ASSERT_TRUE(QImage(300002, 2, QImage::Format_RGB32).save(path, "BMP"));
    PictureLoader loader;
    const NewPicture p = makeNewPicture(loader, path, SizeRequest{false, 1});
    EXPECT_FALSE(p.ok());
    EXPECT_EQ(p.source.error, LoadError::TooLarge);
    EXPECT_EQ(p.source.reason, "too large after scaling (300002 x 2)");
    EXPECT_TRUE(p.source.why.contains(QStringLiteral("300002 x 2"))) << p.source.why.toStdString();
    EXPECT_TRUE(p.source.message.contains(path)) << p.source.message.toStdString();
    // At divisor 2 it fits.
    EXPECT_TRUE(makeNewPicture(loader, path, SizeRequest{false, 2}).ok());
}

}  // namespace
