// Preview sizes, zoomed placement, zoom steps, the wheel's hit test and the
// crop mapping of the conversion window.

#include <gtest/gtest.h>

#include "convert/crop_geometry.h"
#include "convert/zoom_geometry.h"

using namespace velmoran::convert;

TEST(PreviewSize, LongerSideBecomes300AboveOneHundred) {
    struct Case { float w, h; int pw, ph; };
    const Case cases[] = {
        {400, 200, 300, 150},  // reduced
        {150, 60, 300, 120},   // enlarged
        {80, 100, 80, 100},    // small: own size
        {100, 100, 100, 100},
        {101, 30, 300, 89},    // 30 / (101/300) = 89.1
        {200, 400, 150, 300},  // portrait
    };
    for (const auto& c : cases) {
        const QSize s = previewSize(c.w, c.h);
        EXPECT_EQ(s, QSize(c.pw, c.ph)) << c.w << "x" << c.h;
    }
}

TEST(ZoomLayout, SmallPictureIsCentredWithHalfPixelsAndBarsOff) {
    const ZoomLayout z = zoomLayout(400, 200, 100);
    EXPECT_DOUBLE_EQ(z.zoomWidth, 400);
    EXPECT_EQ(z.zoomHeight, 200);
    EXPECT_DOUBLE_EQ(z.left, 144.5);
    EXPECT_DOUBLE_EQ(z.top, 112.5);
    EXPECT_FALSE(z.hEnabled);
    EXPECT_FALSE(z.vEnabled);

    const ZoomLayout z130 = zoomLayout(400, 200, 130);
    EXPECT_DOUBLE_EQ(z130.zoomWidth, 520);
    EXPECT_EQ(z130.zoomHeight, 260);
    EXPECT_DOUBLE_EQ(z130.left, 84.5);
    EXPECT_DOUBLE_EQ(z130.top, 82.5);
}

TEST(ZoomLayout, LargePictureScrollsFromTheMiddleRoundingHalvesToEven) {
    const ZoomLayout z = zoomLayout(1000, 800, 100);
    EXPECT_EQ(z.hMax, 311);
    EXPECT_EQ(z.hValue, 156);  // 155.5
    EXPECT_DOUBLE_EQ(z.left, -155.5);
    EXPECT_EQ(z.vMax, 375);
    EXPECT_EQ(z.vValue, 188);  // 187.5
    EXPECT_TRUE(z.hEnabled);
    EXPECT_TRUE(z.vEnabled);
}

TEST(ZoomLayout, FactorIsKeptWithinTenAndThousand) {
    EXPECT_EQ(zoomLayout(10, 10, 0).percent, 10);
    EXPECT_EQ(zoomLayout(10, 10, 5000).percent, 1000);
    EXPECT_DOUBLE_EQ(zoomLayout(10, 10, 5000).zoomWidth, 100);
}

TEST(ZoomSteps, StayWithinLimits) {
    EXPECT_EQ(zoomIn(1000), 1000);
    EXPECT_EQ(zoomOut(10), 10);
    EXPECT_EQ(zoomIn(zoomOut(10)), 20);
    EXPECT_EQ(zoomIn(0), 10);  // nothing opened yet
    EXPECT_EQ(zoomOut(130), 120);
}

TEST(WheelHit, OnlyStrictlyInsideTheDrawnPicture) {
    // 400 x 200 at 100 %: drawn from x 152.5 to 552.5, y 120.5 to 320 (rounded).
    struct Case { double x, y; bool inside; };
    const Case cases[] = {
        {300, 200, true},
        {152.5, 200, false},  // on the left edge
        {153, 200, true},
        {552, 319, true},
        {553, 200, false},
        {300, 320, false},    // lower edge, rounded
        {300, 500, false},    // over the button bar
    };
    for (const auto& c : cases)
        EXPECT_EQ(wheelOverPicture(c.x, c.y, 400, 200), c.inside) << c.x << "," << c.y;
    // A picture larger than the viewport: the whole viewport counts.
    EXPECT_TRUE(wheelOverPicture(9, 9, 1000, 800));
    EXPECT_FALSE(wheelOverPicture(697, 100, 1000, 800));
    EXPECT_FALSE(wheelOverPicture(100, 433, 1000, 800));
}

TEST(CropBand, AcceptsOnlyPointsRightOfAndBelowThePressInsideThePicture) {
    CropBand b = CropBand::start({40, 30.5}, false);
    EXPECT_EQ(b.y1, 30);  // half to even
    EXPECT_TRUE(b.moveTo({240, 130}, 800, 400));
    EXPECT_FALSE(b.moveTo({20, 140}, 800, 400));   // left of the press
    EXPECT_FALSE(b.moveTo({250, 10}, 800, 400));   // above
    EXPECT_FALSE(b.moveTo({801, 140}, 800, 400));  // outside
    EXPECT_EQ(QRectF(b.x1, b.y1, b.width(), b.height()), QRectF(40, 30, 200, 100));
}

TEST(CropBand, IconBandIsSquareOnItsShorterSide) {
    CropBand wide = CropBand::start({10, 10}, true);
    wide.moveTo({110, 60}, 400, 200);
    EXPECT_EQ(QRectF(wide.x1, wide.y1, wide.width(), wide.height()), QRectF(10, 10, 50, 50));
    CropBand tall = CropBand::start({10, 10}, true);
    tall.moveTo({40, 150}, 400, 200);
    EXPECT_EQ(QRectF(tall.x1, tall.y1, tall.width(), tall.height()), QRectF(10, 10, 30, 30));
}

TEST(CropResult, MapsTheBandBackThroughTheZoom) {
    CropBand b = CropBand::start({40, 30}, false);
    b.moveTo({240, 130}, 800, 400);
    const CropResult r = plainCrop(b, {-55.5, 12.5}, 200);
    EXPECT_EQ(r.box, QRectF(-15.5, 42.5, 200, 100));
    EXPECT_EQ(r.source, QRectF(20, 15, 100, 50));

    CropBand icon = CropBand::start({10, 10}, true);
    icon.moveTo({110, 60}, 400, 200);
    const CropResult i = iconCrop(icon, 100);
    EXPECT_EQ(i.box, QRectF(329, 196, 32, 32));
    EXPECT_EQ(i.source, QRectF(10, 10, 50, 50));
}
