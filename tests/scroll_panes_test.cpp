// The arithmetic of the scrolling picture panes, without widgets.

#include <gtest/gtest.h>

#include "app/scroll_panes.h"

namespace velmoran {
namespace {

// The left and right containers of the main window, pixels.
const QRectF kLeftPane(24, 152, 480, 509);
const QRectF kRightPane(528, 152, 480, 509);
constexpr int kBar = 17;

struct BarCase {
    const char* what;
    QSizeF picture;
    bool horizontalVisible;
    bool verticalVisible;
    int horizontalMaximum;
    int verticalMaximum;
};

TEST(ScrollPanes, BarsShowWhenThePictureReachesTheContainer) {
    const BarCase cases[] = {
        {"empty picture", {62, 53}, false, false, 62 - 480 + 12, 53 - 509 + 12},
        {"exactly as large", {480, 509}, true, true, 12, 12},
        {"one pixel smaller", {479, 508}, false, false, 11, 11},
        {"500 pixels larger", {980, 1009}, true, true, 512, 512},
        {"wide only", {1000, 100}, true, false, 532, 100 - 509 + 12},
        {"fraction just short", {479.9, 508.9}, false, false, 12, 12},
        {"half rounds to even, down", {468.5, 497.5}, false, false, 0, 0},
        {"half rounds to even, up", {469.5, 498.5}, false, false, 2, 2},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ScrollPanePlan p = planScrollPane(kLeftPane, c.picture, kBar, kBar);
        EXPECT_EQ(p.horizontal.visible, c.horizontalVisible);
        EXPECT_EQ(p.vertical.visible, c.verticalVisible);
        EXPECT_EQ(p.horizontal.maximum, c.horizontalMaximum);
        EXPECT_EQ(p.vertical.maximum, c.verticalMaximum);
    }
}

TEST(ScrollPanes, BarsSitUnderAndLeftOfTheirContainer) {
    const ScrollPanePlan left = planScrollPane(kLeftPane, {1000, 1000}, 15, 19);
    EXPECT_EQ(left.horizontal.geometry, QRect(24, 152 + 509 + 1, 480, 15));
    EXPECT_EQ(left.vertical.geometry, QRect(24 - 19 - 1, 152, 19, 509));
    EXPECT_EQ(left.horizontal.largeChange, 48);
    EXPECT_EQ(left.vertical.largeChange, 50);
    EXPECT_EQ(left.horizontal.smallChange, 1);

    // The right pane's vertical bar lies in the gap between the panes.
    const QRect v = planScrollPane(kRightPane, {1000, 1000}, kBar, kBar).vertical.geometry;
    EXPECT_EQ(v.right(), kRightPane.left() - 2);  // one pixel free before the container
    EXPECT_GE(v.left(), kLeftPane.right());
}

TEST(ScrollPanes, FractionalContainerRoundsHalfToEven) {
    const ScrollPanePlan p = planScrollPane(QRectF(10.5, 20.5, 485.5, 99.5), {600, 50}, kBar, kBar);
    EXPECT_EQ(p.horizontal.largeChange, 48);  // 486 / 10
    EXPECT_EQ(p.vertical.largeChange, 10);    // 100 / 10
    EXPECT_EQ(p.horizontal.geometry, QRect(10, 121, 486, kBar));  // top 20.5 + 99.5 + 1
    EXPECT_EQ(p.horizontal.maximum, 126);  // 126.5 -> 126
}

TEST(ScrollPanes, LinkedScrollMovesBothPicturesAndClampsTheOtherBar) {
    struct Case {
        const char* what;
        int value, otherMin, otherMax;
        LinkedScroll expected;
    };
    const Case cases[] = {
        {"inside both ranges", 200, 0, 512, {-200, 200, -200}},
        {"at the end of both", 512, 0, 512, {-512, 512, -512}},
        {"other range a pixel shorter", 512, 0, 511, {-512, 511, -511}},
        {"other bar has no range", 40, 0, 0, {-40, 0, 0}},
        {"back to the start", 0, 0, 511, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LinkedScroll s = linkScroll(c.value, c.otherMin, c.otherMax);
        EXPECT_EQ(s.ownOffset, c.expected.ownOffset);
        EXPECT_EQ(s.otherValue, c.expected.otherValue);
        EXPECT_EQ(s.otherOffset, c.expected.otherOffset);
    }
}

}  // namespace
}  // namespace velmoran
