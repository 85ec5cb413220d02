// Picture box and raster operations, checked pixel by pixel on small images
// written as character grids: '.' white, '#' black, R G B red green blue,
// C cyan, Y yellow, M magenta; '?' marks any other colour.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/picture_box.h"
#include "platform/raster_ops.h"

namespace velmoran {
namespace {

using Grid = std::vector<std::string>;

constexpr double kPi = std::numbers::pi;

// Characters outside the list, '.' and '?' included, give white. A mistyped grid letter therefore
// turns into a white pixel without an error.
QRgb colourOf(char c)
{
    switch (c) {
    case '#': return qRgb(0, 0, 0);
    case 'R': return qRgb(255, 0, 0);
    case 'G': return qRgb(0, 255, 0);
    case 'B': return qRgb(0, 0, 255);
    case 'C': return qRgb(0, 255, 255);
    case 'Y': return qRgb(255, 255, 0);
    case 'M': return qRgb(255, 0, 255);
    default: return qRgb(255, 255, 255);
    }
}

// Alpha is masked off before the comparison, so only the colour counts: a fully transparent pixel
// stored as zeros reads as '#'. The search string has to list '.' itself, because colourOf reaches
// white only through its default case.
char charOf(QRgb p)
{
    for (char c : std::string("#RGBCYM."))
        if ((colourOf(c) & 0xFFFFFF) == (p & 0xFFFFFF))
            return c;
    return '?';
}

// The first row sets the width, so the grid must hold at least one row and no later row may be
// shorter than the first. Extra characters in a longer row are ignored.
QImage imageFrom(const Grid& grid)
{
    QImage image(static_cast<int>(grid[0].size()), static_cast<int>(grid.size()),
                 QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colourOf(grid[y][x]));
    return image;
}

// The reverse of imageFrom, top row first. Two different colours outside the palette both become
// '?', so comparing two grids cannot tell them apart; the fixtures keep to palette colours for
// that reason.
Grid gridOf(const QImage& image)
{
    Grid grid;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x)
            row += charOf(image.pixel(x, y));
        grid.push_back(row);
    }
    return grid;
}

class PictureBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps a reference to argc and goes on using argv for as long as it lives,
        // so these must outlast this function; hence static.
        static int argc = 1;
        static char name[] = "picture_box_test";
        static char* argv[] = {name, nullptr};
        // Widgets cannot be created without an application object. One that already exists is
        // reused, since Qt allows a single instance per process.
        if (!qApp)
            new QApplication(argc, argv);
    }

    // A borderless box of w x h pixels on a white background.
    static void shape(PictureBox& box, double w, double h)
    {
        // Cls comes last because a new back colour does not repaint pixels that are already there:
        // it fills the resized image with white, giving each test a known start.
        box.setBackColor(Qt::white);
        box.Move(0, 0, w, h);
        box.Cls();
    }
};

TEST_F(PictureBoxTest, FractionalSizesRoundHalfToEven)
{
    struct Case { double size; int pixels; };
    // Halves go to the even neighbour: 62.5 gives 62 but 63.5 gives 64, and 0.5 gives 0. The
    // negative size is clamped, so -3 reports a Width of 0.0, while the other sizes keep their
    // fraction in Width and lose it only in pixels.
    for (const Case c : {Case{62.5, 62}, {63.5, 64}, {62.4, 62}, {62.6, 63}, {0.5, 0}, {-3, 0}}) {
        PictureBox box;
        box.Move(144.5, 112.5, c.size, c.size);
        EXPECT_EQ(box.imageWidth(), c.pixels) << c.size;
        EXPECT_EQ(box.imageHeight(), c.pixels) << c.size;
        EXPECT_EQ(box.width(), c.pixels) << c.size;
        EXPECT_DOUBLE_EQ(box.Width(), std::max(c.size, 0.0));
        // Positions round as sizes do: 144.5 goes to 144 and 112.5 to 112, while Left still
        // answers 144.5.
        EXPECT_EQ(box.pos(), QPoint(144, 112));  // drawn at the nearest pixel
        EXPECT_DOUBLE_EQ(box.Left(), 144.5);
    }
}

TEST_F(PictureBoxTest, PlacingTheWidgetDirectlyUpdatesItsGeometry)
{
    QWidget window;
    PictureBox box(&window);
    box.Move(0.5, 0, 10.5, 4);
    // Qt holds back move and resize events for a hidden widget. With the window shown, the
    // setGeometry below is reported to the box at once, and the old fractions 0.5 and 10.5 must
    // give way to the new whole numbers.
    window.show();
    box.setGeometry(3, 4, 12, 6);
    EXPECT_DOUBLE_EQ(box.Left(), 3);
    EXPECT_DOUBLE_EQ(box.Top(), 4);
    EXPECT_DOUBLE_EQ(box.Width(), 12);
    EXPECT_EQ(box.imageWidth(), 12);
    EXPECT_EQ(box.imageHeight(), 6);
    // The width 12.5 rounds to 12, the pixel width already in place, and the left edge 2.5 rounds
    // to 2. The whole-pixel values the widget ends up with must not overwrite the fractions given
    // to Move.
    box.Move(2.5, 4, 12.5, 6);  // the same whole pixels keep the fractions
    EXPECT_DOUBLE_EQ(box.Left(), 2.5);
    EXPECT_DOUBLE_EQ(box.Width(), 12.5);
}

TEST_F(PictureBoxTest, BorderShrinksTheDrawingAreaAndShiftsChildBoxes)
{
    PictureBox container;
    container.Move(0, 0, 20, 10);
    container.setBorderStyle(BorderStyle::FixedSingle);
    // The border takes 2 pixels on each side: 20 - 4 leaves 16 across and 10 - 4 leaves 6 down.
    EXPECT_DOUBLE_EQ(container.ScaleWidth(), 16);
    EXPECT_EQ(container.imageWidth(), 16);
    EXPECT_EQ(container.imageHeight(), 6);

    PictureBox child(&container);
    child.Move(1, 1, 3, 3);
    // Child coordinates count from the container's drawing area, so (1, 1) lands at widget
    // position (3, 3) once the 2-pixel border is added.
    EXPECT_EQ(child.pos(), QPoint(3, 3));
}

// A picture scrolled partly out of its bordered container shows only inside
// the border; the border stays whole on all four sides, also after the
// container grows.
TEST_F(PictureBoxTest, ScrolledChildStaysInsideTheBorder)
{
    PictureBox container;
    container.Move(0, 0, 30, 20);
    container.setBorderStyle(BorderStyle::FixedSingle);
    PictureBox child(&container);
    // The picture is 80 x 60. Moved to (-10, -10) it still reaches past the right and bottom edges
    // of both container sizes below, so each border side has red behind it that could show
    // through.
    child.setPicture(imageFrom(Grid(60, std::string(80, 'R'))));
    child.setAutoSize(true);
    child.Move(-10, -10);
    for (const QSize size : {QSize(30, 20), QSize(40, 26)}) {
        container.Move(0, 0, size.width(), size.height());
        // Grabbing the container renders its child boxes as well, so the picture shows here as it
        // would on screen.
        const QImage shown = container.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int w = shown.width(), h = shown.height();
        ASSERT_EQ(shown.size(), size);
        // The points cover both pixel rings of the border, 0 and 1 on the near sides and w - 2 and
        // w - 1 on the far ones. Only "not red" is asked, which leaves the border's own colours
        // free.
        for (const QPoint border : {QPoint(0, 0), QPoint(1, 1), QPoint(w / 2, 0), QPoint(w / 2, 1), QPoint(0, h / 2),
                                    QPoint(w - 1, h - 1), QPoint(w - 2, h - 2), QPoint(w - 1, h / 2),
                                    QPoint(w / 2, h - 2)})
            EXPECT_NE(charOf(shown.pixel(border)), 'R') << border.x() << "," << border.y() << " in " << w;
        // 2 and w - 3 are the first and last pixels inside the border, so a border drawn one pixel
        // too wide fails here.
        for (const QPoint inside : {QPoint(2, 2), QPoint(w - 3, h - 3), QPoint(w / 2, h / 2)})
            EXPECT_EQ(charOf(shown.pixel(inside)), 'R') << inside.x() << "," << inside.y() << " in " << w;
    }
}

TEST_F(PictureBoxTest, AutoSizeTakesThePictureSize)
{
    const QImage picture = imageFrom({"RRG", "BBG"});
    PictureBox sized;
    sized.setAutoSize(true);
    sized.setPicture(picture);
    EXPECT_DOUBLE_EQ(sized.Width(), 3);
    EXPECT_DOUBLE_EQ(sized.Height(), 2);
    EXPECT_EQ(gridOf(sized.image()), (Grid{"RRG", "BBG"}));

    PictureBox fixed;  // without AutoSize the box keeps its size
    // The 3 x 2 picture meets a 4 x 1 box: its second row is cut off and the fourth column stays
    // white.
    shape(fixed, 4, 1);
    fixed.setPicture(picture);
    EXPECT_EQ(gridOf(fixed.image()), (Grid{"RRG."}));
}

TEST_F(PictureBoxTest, APictureThatFillsTheBoxIsSharedUntilDrawnOn)
{
    const QImage picture = imageFrom({"RRG", "BBG"});
    PictureBox box;
    box.setAutoSize(true);
    box.setPicture(picture);
    // Equal data pointers show that both QImages share one buffer. constBits is used because bits
    // would detach the image and make a copy of its own.
    EXPECT_EQ(box.image().constBits(), picture.constBits());  // shown without a copy
    // The first drawing has to separate the box from the shared buffer. Without that, the green
    // pixel would appear in the caller's picture too, and Cls could not bring back the red one.
    box.PSet(0, 0, QColor(Qt::green));
    EXPECT_EQ(gridOf(box.image()), (Grid{"GRG", "BBG"}));
    EXPECT_EQ(gridOf(picture), (Grid{"RRG", "BBG"}));  // the caller's picture is untouched
    box.Cls();
    EXPECT_EQ(gridOf(box.image()), (Grid{"RRG", "BBG"}));

    // A box larger than its picture keeps its own canvas from one picture to the next.
    PictureBox fixed;
    shape(fixed, 4, 1);
    fixed.setPicture(picture);
    // This pointer is only compared, not read. It must stay the same after the next setPicture,
    // which shows that the canvas is repainted in place; the new 1 x 1 picture must also leave
    // nothing of the old one in the other three pixels.
    const uchar* canvas = fixed.image().constBits();
    fixed.setPicture(imageFrom({"G"}));
    EXPECT_EQ(fixed.image().constBits(), canvas);
    EXPECT_EQ(gridOf(fixed.image()), (Grid{"G..."}));
}

TEST_F(PictureBoxTest, ClsClearsDrawingsAndKeepsThePicture)
{
    PictureBox box;
    shape(box, 4, 3);
    box.setPicture(imageFrom({"RR", "RR"}));
    // The line runs across the picture and the green pixel lies outside it, so Cls has to undo
    // drawings both on the picture and on the bare background.
    box.Line(0, 2, 3, 0, QColor(Qt::blue));
    box.PaintPicture(imageFrom({"G"}), 3, 2);
    EXPECT_NE(gridOf(box.image()), (Grid{"RR..", "RR..", "...."}));

    box.Cls();
    EXPECT_EQ(gridOf(box.image()), (Grid{"RR..", "RR..", "...."}));
    EXPECT_EQ(gridOf(box.picture()), (Grid{"RR", "RR"}));  // kept apart from the drawings

    // Cls is still needed after the picture is dropped: with no picture left to put back, it fills
    // the whole box with the back colour.
    box.clearPicture();
    box.Cls();
    EXPECT_EQ(gridOf(box.image()), (Grid{"....", "....", "...."}));
}

TEST_F(PictureBoxTest, ResizeKeepsDrawingsAndFillsNewAreaWithBackColour)
{
    PictureBox box;
    shape(box, 2, 2);
    box.PSet(1, 1, QColor(Qt::red));
    // The existing white pixels stay white after this change; black shows only in area added
    // later. Widening to 3 adds a black column. Narrowing to 1 drops the red pixel for good, so
    // widening again to 2 brings column 1 back as black, not red.
    box.setBackColor(Qt::black);
    box.setWidth(3);
    EXPECT_EQ(gridOf(box.image()), (Grid{"..#", ".R#"}));
    box.setWidth(1);
    box.setWidth(2);
    EXPECT_EQ(gridOf(box.image()), (Grid{".#", ".#"}));
}

TEST_F(PictureBoxTest, PaintPictureStretchesSourceIntoDestination)
{
    const QImage src = imageFrom({"RGY", "BCM"});
    struct Case { const char* what; double x, y, w, h, sx, sy, sw, sh; Grid expected; };
    // A negative width draws to the left of x with the source reversed: x = 0, w = -3 falls wholly
    // outside the box, while x = 3, w = -3 fills pixels 0 to 2 with RGY as YGR. Halving the height
    // keeps the lower row BCM and mixes no colours. In the clipped case RG doubles to RRGG from x
    // = 4, and only RR fits in a box 6 wide.
    const Case cases[] = {
        {"whole, doubled", 0, 0, 6, 4, 0, 0, 3, 2,
         {"RRGGYY", "RRGGYY", "BBCCMM", "BBCCMM"}},
        {"part, to a place", 1, 1, 4, 2, 1, 0, 2, 2,
         {"......", ".GGYY.", ".CCMM.", "......"}},
        {"halved", 0, 0, 3, 1, 0, 0, 3, 2, {"BCM...", "......", "......", "......"}},
        {"mirrored", 0, 0, -3, 1, 0, 0, 3, 1, {"......", "......", "......", "......"}},
        {"mirrored in place", 3, 0, -3, 1, 0, 0, 3, 1, {"YGR...", "......", "......", "......"}},
        {"clipped at the edge", 4, 3, 4, 2, 0, 0, 2, 1, {"......", "......", "......", "....RR"}},
    };
    for (const Case& c : cases) {
        PictureBox box;
        shape(box, 6, 4);
        box.PaintPicture(src, c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh);
        EXPECT_EQ(gridOf(box.image()), c.expected) << c.what;
    }

    PictureBox box;  // short forms: own size, or whole source stretched
    shape(box, 6, 4);
    box.PaintPicture(src, 3, 2);
    box.PaintPicture(src, 0, 0, 3, 1);
    EXPECT_EQ(gridOf(box.image()), (Grid{"BCM...", "......", "...RGY", "...BCM"}));
}

TEST_F(PictureBoxTest, PaintPictureBlendsTransparentSourcePixels)
{
    QImage src(2, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgba(255, 0, 0, 255));
    // Clear, yet blue underneath: a plain copy that ignored alpha would show 'B' where the white
    // background has to remain.
    src.setPixel(1, 0, qRgba(0, 0, 255, 0));
    PictureBox box;
    shape(box, 2, 1);
    box.PaintPicture(src, 0, 0);
    EXPECT_EQ(gridOf(box.image()), (Grid{"R."}));
}

TEST_F(PictureBoxTest, LinesAndBoxes)
{
    struct Case { const char* what; int width; FillStyle fill; LineShape kind; double x1, y1, x2, y2; Grid expected; };
    // Both ends of a line are drawn, and the corners of a box may come in either order. With the
    // fractional ends, 0.5, 1.5 and 3.5 become 0, 2 and 4, giving a full line in row 2. A 3-pixel
    // pen on the line from (1, 2) to (3, 2) covers rows 1 to 3 and runs one pixel past each end.
    const Case cases[] = {
        {"line, both ends drawn", 1, FillStyle::Transparent, LineShape::Line, 0, 0, 4, 2,
         {"#....", ".##..", "...##", ".....", "....."}},
        {"reversed line", 1, FillStyle::Transparent, LineShape::Line, 4, 4, 4, 1,
         {".....", "....#", "....#", "....#", "....#"}},
        {"fractional ends round half to even", 1, FillStyle::Transparent, LineShape::Line,
         0.5, 1.5, 3.5, 1.5, {".....", ".....", "#####", ".....", "....."}},
        {"box", 1, FillStyle::Transparent, LineShape::Box, 3, 3, 0, 0,
         {"####.", "#..#.", "#..#.", "####.", "....."}},
        {"box filled by fill style", 1, FillStyle::Solid, LineShape::Box, 0, 0, 3, 3,
         {"####.", "#YY#.", "#YY#.", "####.", "....."}},
        {"filled box", 1, FillStyle::Transparent, LineShape::FilledBox, 1, 1, 3, 2,
         {".....", ".###.", ".###.", ".....", "....."}},
        {"thick box", 2, FillStyle::Solid, LineShape::Box, 1, 1, 4, 4,
         {"#####", "#####", "##YY#", "##YY#", "#####"}},
        {"thick line", 3, FillStyle::Transparent, LineShape::Line, 1, 2, 3, 2,
         {".....", "#####", "#####", "#####", "....."}},
    };
    for (const Case& c : cases) {
        PictureBox box;
        shape(box, 5, 5);
        box.setDrawWidth(c.width);
        box.setFillStyle(c.fill);
        // Yellow is set for the cases without a fill as well, so any yellow there would show that
        // FillStyle::Transparent was not obeyed. A FilledBox takes the line colour instead and
        // needs no fill style.
        box.setFillColor(Qt::yellow);
        box.Line(c.x1, c.y1, c.x2, c.y2, QColor(Qt::black), c.kind);
        EXPECT_EQ(gridOf(box.image()), c.expected) << c.what;
    }
}

TEST_F(PictureBoxTest, LineWithoutColourUsesForeColour)
{
    PictureBox box;
    shape(box, 3, 1);
    box.setForeColor(Qt::green);
    // With no colour passed, the fore colour is used. The line also moves the current position to
    // its end point, hence 1 in currentX.
    box.Line(0, 0, 1, 0);
    EXPECT_EQ(gridOf(box.image()), (Grid{"GG."}));
    EXPECT_DOUBLE_EQ(box.currentX(), 1);
}

TEST_F(PictureBoxTest, InvertModeTwiceRestoresEveryShape)
{
    // Inverting maps this palette onto itself, red to cyan, green to magenta, blue to yellow,
    // black to white, so the inverted images can still be read as grids.
    const QImage fixture = imageFrom({"RGBCYM.#", "#.MYCBGR", "RRGGBBCC", "..##..##",
                                      "MYMYMYMY", "RGBCYM.#", "#.MYCBGR", "RRGGBBCC"});
    using Draw = void (*)(PictureBox&);
    // Each lambda captures nothing and so converts to the plain function pointer Draw. Pen width
    // and fill style are set inside it, so the second call draws with exactly the settings of the
    // first.
    const std::pair<const char*, Draw> draws[] = {
        {"line", [](PictureBox& b) { b.Line(0, 0, 7, 5); }},
        {"thick line", [](PictureBox& b) { b.setDrawWidth(3); b.Line(1, 6, 6, 1); }},
        {"box", [](PictureBox& b) { b.Line(1, 1, 6, 6, {}, LineShape::Box); }},
        {"filled box", [](PictureBox& b) { b.Line(1, 1, 6, 6, {}, LineShape::FilledBox); }},
        {"box filled by fill style", [](PictureBox& b) {
             b.setFillStyle(FillStyle::Solid);
             b.setDrawWidth(2);
             b.Line(1, 1, 6, 6, {}, LineShape::Box);
         }},
        {"filled circle", [](PictureBox& b) {
             b.setFillStyle(FillStyle::Solid);
             b.Circle(4, 4, 3);
         }},
        {"arc", [](PictureBox& b) { b.Circle(4, 4, 3, {}, 0.3, 4.0, 0.5); }},
    };
    for (const auto& [what, draw] : draws) {
        // A new box for each shape keeps one shape's pen width or fill style from reaching the
        // next.
        PictureBox box;
        box.setAutoSize(true);
        box.setPicture(fixture);
        box.setDrawMode(DrawMode::Invert);
        draw(box);
        // A deep copy, so the second draw cannot alter it. The check that it differs from the
        // fixture matters: a shape that drew nothing would pass the restore check below.
        const QImage once = box.image().copy();
        EXPECT_NE(gridOf(once), gridOf(fixture)) << what;
        draw(box);
        EXPECT_EQ(gridOf(box.image()), gridOf(fixture)) << what;
    }
}

TEST_F(PictureBoxTest, InvertAndXorPenCombineWithThePixelsUnderneath)
{
    PictureBox box;
    box.setAutoSize(true);
    box.setPicture(imageFrom({".RG#"}));
    box.setDrawMode(DrawMode::Invert);
    // Only pixels 0 and 1 are touched: white becomes black and red becomes cyan, so .RG# turns
    // into #CG#.
    box.Line(0, 0, 1, 0, QColor(Qt::red));  // the colour is ignored
    EXPECT_EQ(gridOf(box.image()), (Grid{"#CG#"}));

    box.setDrawMode(DrawMode::XorPen);
    // XOR with red flips the red channel alone: black gives red, cyan gives white, green gives
    // yellow, so #CG# becomes R.YR. The same line drawn again flips it back.
    box.Line(0, 0, 3, 0, QColor(Qt::red));
    EXPECT_EQ(gridOf(box.image()), (Grid{"R.YR"}));
    box.Line(0, 0, 3, 0, QColor(Qt::red));
    EXPECT_EQ(gridOf(box.image()), (Grid{"#CG#"}));
}

TEST_F(PictureBoxTest, CircleAndArcSpotChecks)
{
    struct Spot { int x, y; char expected; };
    struct Case { const char* what; std::optional<double> start, end; double aspect; bool fill; std::vector<Spot> spots; };
    // Angles are in radians, counterclockwise from the right: 0 is (9, 5), pi/2 is (5, 1), pi is
    // (1, 5) and 3pi/2 is (5, 9). A start greater than the end runs on through 0. Aspect 0.5 cuts
    // the vertical radius from 4 to 2, aspect 2.0 the horizontal one. Negative angles also draw
    // the radii, which closes the pie for filling; -0.0001 stands in for zero, which cannot carry
    // a usable minus sign.
    const Case cases[] = {
        {"circle", {}, {}, 1.0, false,
         {{9, 5, '#'}, {1, 5, '#'}, {5, 9, '#'}, {5, 1, '#'}, {5, 5, '.'}, {9, 9, '.'}}},
        {"filled circle", {}, {}, 1.0, true,
         {{9, 5, '#'}, {5, 1, '#'}, {5, 5, 'Y'}, {7, 7, 'Y'}, {9, 9, '.'}}},
        {"upper right quarter", 0.0, kPi / 2, 1.0, false,
         {{9, 5, '#'}, {5, 1, '#'}, {1, 5, '.'}, {5, 9, '.'}, {7, 2, '#'}, {3, 8, '.'}}},
        {"lower left quarter", kPi, 3 * kPi / 2, 1.0, false,
         {{1, 5, '#'}, {5, 9, '#'}, {9, 5, '.'}, {5, 1, '.'}, {2, 7, '#'}, {8, 3, '.'}}},
        {"wrapping arc 3pi/2 to pi/2", 3 * kPi / 2, kPi / 2, 1.0, false,
         {{9, 5, '#'}, {1, 5, '.'}, {8, 3, '#'}, {8, 7, '#'}, {2, 3, '.'}, {2, 7, '.'}}},
        {"flat ellipse", {}, {}, 0.5, false,
         {{9, 5, '#'}, {1, 5, '#'}, {5, 3, '#'}, {5, 7, '#'}, {5, 1, '.'}, {5, 9, '.'}}},
        {"tall ellipse", {}, {}, 2.0, false,
         {{5, 1, '#'}, {5, 9, '#'}, {7, 5, '#'}, {3, 5, '#'}, {9, 5, '.'}, {1, 5, '.'}}},
        {"filled pie", -0.0001, -kPi / 2, 1.0, true,
         {{7, 5, '#'}, {5, 3, '#'}, {6, 4, 'Y'}, {3, 5, '.'}, {5, 7, '.'}}},
    };
    for (const Case& c : cases) {
        PictureBox box;
        // Radius 4 around (5, 5) spans pixels 1 to 9, which leaves a free margin of one pixel in
        // the 11 x 11 box.
        shape(box, 11, 11);
        box.setFillColor(Qt::yellow);
        box.setFillStyle(c.fill ? FillStyle::Solid : FillStyle::Transparent);
        box.Circle(5, 5, 4, QColor(Qt::black), c.start, c.end, c.aspect);
        for (const Spot& s : c.spots)
            EXPECT_EQ(charOf(box.image().pixel(s.x, s.y)), s.expected)
                << c.what << " at " << s.x << "," << s.y;
    }
}

TEST_F(PictureBoxTest, BlitsBetweenBoxes)
{
    const Grid dest{"RYM#", "RYM#"};
    const Grid src{"GC.B", "GC.B"};
    struct Case { const char* what; BlitOp op; int dx, dy, w, h, sx, sy; Grid expected; };
    // The bitwise cases work on whole colours: yellow AND cyan is green, red OR green is yellow.
    // Clipping keeps source and destination in step: with dx = -1, destination 0 takes source 1,
    // and the last pixel keeps its '#' because source 4 does not exist. In the last case only
    // source column 3 exists, so just one pixel changes.
    const Case cases[] = {
        {"copy", BlitOp::Copy, 0, 0, 4, 2, 0, 0, {"GC.B", "GC.B"}},
        {"and", BlitOp::And, 0, 0, 4, 2, 0, 0, {"#GM#", "#GM#"}},
        {"or", BlitOp::Or, 0, 0, 4, 2, 0, 0, {"Y..B", "Y..B"}},
        {"part to a place", BlitOp::Copy, 2, 1, 2, 1, 0, 0, {"RYM#", "RYGC"}},
        {"clipped both sides", BlitOp::Copy, -1, 0, 9, 9, 0, 0, {"C.B#", "C.B#"}},
        {"source beyond its image", BlitOp::Copy, 0, 0, 2, 1, 3, 1, {"BYM#", "RYM#"}},
    };
    for (const Case& c : cases) {
        PictureBox to, from;
        to.setAutoSize(true);
        from.setAutoSize(true);
        to.setPicture(imageFrom(dest));
        from.setPicture(imageFrom(src));
        BitBlt(to, c.dx, c.dy, c.w, c.h, from, c.sx, c.sy, c.op);
        EXPECT_EQ(gridOf(to.image()), c.expected) << c.what;
        EXPECT_EQ(gridOf(from.image()), src) << c.what;
    }

    PictureBox self;  // overlapping blocks of one box copy from the unchanged source
    self.setAutoSize(true);
    self.setPicture(imageFrom({"RGB#"}));
    // Source 0 to 2 and destination 1 to 3 overlap. Copying in place from left to right would read
    // pixels already overwritten and give RRRR instead of RRGB.
    BitBlt(self, 1, 0, 3, 1, self, 0, 0, BlitOp::Copy);
    EXPECT_EQ(gridOf(self.image()), (Grid{"RRGB"}));
}

TEST_F(PictureBoxTest, MaskCompositionThroughAndOrBlits)
{
    // The selection pattern: black inside, white outside AND one rendering;
    // the other rendering AND the inverse mask; OR them together.
    PictureBox outside, inside, mask;
    for (PictureBox* b : {&outside, &inside, &mask})
        b->setAutoSize(true);
    outside.setPicture(imageFrom({"RRR", "RRR"}));
    inside.setPicture(imageFrom({"BBB", "BBB"}));
    mask.setPicture(imageFrom({"#..", "#.."}));  // white = selected

    // The inverted mask is white only in column 0, so AND leaves "R##" of the outside picture.
    // Turned back, the mask leaves "#BB" of the inside one. Black changes nothing under OR, which
    // joins them to "RBB". The mask is inverted an even number of times and ends as it began.
    mask.InvertRect(QRect(0, 0, 3, 2));
    BitBlt(outside, 0, 0, 3, 2, mask, 0, 0, BlitOp::And);
    mask.InvertRect(QRect(0, 0, 3, 2));
    BitBlt(inside, 0, 0, 3, 2, mask, 0, 0, BlitOp::And);
    BitBlt(outside, 0, 0, 3, 2, inside, 0, 0, BlitOp::Or);

    EXPECT_EQ(gridOf(outside.image()), (Grid{"RBB", "RBB"}));
    EXPECT_EQ(gridOf(mask.image()), (Grid{"#..", "#.."}));
}

TEST_F(PictureBoxTest, InvertRectCoversLeftTopRightBottomExclusive)
{
    PictureBox box;
    shape(box, 4, 4);
    // QRect built from two points includes both of them, so this is a 2 x 2 rectangle over pixels
    // 1 and 2 in each direction, not a single pixel.
    box.InvertRect(QRect(QPoint(1, 1), QPoint(2, 2)));
    EXPECT_EQ(gridOf(box.image()), (Grid{"....", ".##.", ".##.", "...."}));
    box.InvertRect(QRect(-5, 2, 20, 20));  // clipped to the image
    EXPECT_EQ(gridOf(box.image()), (Grid{"....", ".##.", "#..#", "####"}));
}

TEST_F(PictureBoxTest, FloodFillSurfaceFillsOnlyTheConnectedArea)
{
    const Grid fixture{
        "...#...",
        "..#....",
        ".#.....",
        "#......",
        "...##..",
        "...#.#.",
        "...##..",
    };
    struct Case { const char* what; int x, y; QRgb colour; FloodFillType type; bool filled; Grid expected; };
    // Filling spreads through pixel sides only, not corners, so a one-pixel diagonal holds it back
    // and the '#' at (5, 5) stays out of the boundary fill. Surface replaces connected pixels of
    // the given colour and needs the seed to have it; Border spreads until it meets that colour. A
    // failed seed returns false and leaves the image unchanged.
    const Case cases[] = {
        {"corner inside a diagonal", 0, 0, colourOf('.'), FloodFillType::Surface, true,
         {"YYY#...", "YY#....", "Y#.....", "#......", "...##..", "...#.#.", "...##.."}},
        {"outside area, not through diagonal gaps", 6, 6, colourOf('.'), FloodFillType::Surface, true,
         {"...#YYY", "..#YYYY", ".#YYYYY", "#YYYYYY", "YYY##YY", "YYY#.#Y", "YYY##YY"}},
        {"enclosed pixel", 4, 5, colourOf('.'), FloodFillType::Surface, true,
         {"...#...", "..#....", ".#.....", "#......", "...##..", "...#Y#.", "...##.."}},
        {"the boundary itself", 3, 4, colourOf('#'), FloodFillType::Surface, true,
         {"...#...", "..#....", ".#.....", "#......", "...YY..", "...Y.#.", "...YY.."}},
        {"seed of another colour", 4, 5, colourOf('#'), FloodFillType::Surface, false, fixture},
        {"seed outside the image", 7, 0, colourOf('.'), FloodFillType::Surface, false, fixture},
        {"up to a border colour", 0, 0, colourOf('#'), FloodFillType::Border, true,
         {"YYY#...", "YY#....", "Y#.....", "#......", "...##..", "...#.#.", "...##.."}},
    };
    for (const Case& c : cases) {
        PictureBox box;
        box.setAutoSize(true);
        box.setPicture(imageFrom(fixture));
        box.setFillColor(Qt::yellow);
        EXPECT_EQ(box.ExtFloodFill(c.x, c.y, QColor::fromRgb(c.colour), c.type), c.filled) << c.what;
        EXPECT_EQ(gridOf(box.image()), c.expected) << c.what;
    }
}

// A mask box as the selection tools prepare it: black, 2-pixel white pen.
void prepareMask(PictureBox& mask)
{
    mask.setBackColor(Qt::black);
    mask.Move(0, 0, 60, 50);
    mask.Cls();
    mask.setDrawWidth(2);
    mask.setFillColor(Qt::white);
    mask.setFillStyle(FillStyle::Solid);
}

// The surface colour is read from the seed itself, so a seed inside the image matches by
// definition. It must lie off the white outline: a seed on the pen would only repaint the outline
// white.
void fillAt(PictureBox& mask, int x, int y)
{
    mask.ExtFloodFill(x, y, QColor::fromRgb(static_cast<QRgb>(mask.Point(x, y))),
                      FloodFillType::Surface);
}

TEST_F(PictureBoxTest, OutlinesSealTheirInsideAgainstFloodFill)
{
    PictureBox rounded;  // lines and quarter arcs, filled from inside
    prepareMask(rounded);
    const double x1 = 10, y1 = 10, x2 = 50, y2 = 40, r = 5;
    // The straight edges stop r short of each corner and the quarter arcs bridge the rest: the top
    // edge starts at (15, 10), where the arc around (15, 15) ends. A gap of one pixel at any joint
    // would let the fill escape, and the outside points checked below would turn white.
    rounded.Line(x1 + r, y1, x2 - r, y1, QColor(Qt::white));
    rounded.Line(x1 + r, y2, x2 - r, y2, QColor(Qt::white));
    rounded.Line(x1, y1 + r, x1, y2 - r, QColor(Qt::white));
    rounded.Line(x2, y1 + r, x2, y2 - r, QColor(Qt::white));
    rounded.Circle(x1 + r, y1 + r, r, QColor(Qt::white), kPi / 2, kPi);
    rounded.Circle(x2 - r, y1 + r, r, QColor(Qt::white), 0, kPi / 2);
    rounded.Circle(x1 + r, y2 - r, r, QColor(Qt::white), kPi, 3 * kPi / 2);
    rounded.Circle(x2 - r, y2 - r, r, QColor(Qt::white), 3 * kPi / 2, 2 * kPi);
    fillAt(rounded, 45, 35);
    // (47, 37) lies within the rounded corner, about 2.8 from the arc centre (45, 35). The square
    // corners (10, 10) and (50, 40) are about 7.1 from their arc centres, beyond the radius 5, and
    // so stay black.
    EXPECT_EQ(rounded.Point(30, 25), 0xFFFFFF);
    EXPECT_EQ(rounded.Point(47, 37), 0xFFFFFF);
    for (const QPoint outside : {QPoint(0, 0), QPoint(10, 10), QPoint(50, 40), QPoint(59, 49)})
        EXPECT_EQ(rounded.Point(outside.x(), outside.y()), 0) << outside.x() << "," << outside.y();

    PictureBox lasso;  // a closed polygon: fill the outside, then invert
    prepareMask(lasso);
    const QPoint corners[] = {{10, 10}, {40, 12}, {30, 40}, {12, 30}};
    // The index wraps round, so the last line runs from corner 3 back to corner 0 and closes the
    // polygon.
    for (int i = 0; i < 4; ++i) {
        const QPoint a = corners[i], b = corners[(i + 1) % 4];
        lasso.Line(a.x(), a.y(), b.x(), b.y(), QColor(Qt::white));
    }
    // This fill turns the outside white like the outline and leaves only the inside black.
    // Inverting makes the inside white and all else black, the outline included, which is why the
    // corner (10, 10) is expected to be 0.
    fillAt(lasso, 1, 1);
    lasso.InvertRect(QRect(0, 0, 60, 50));
    EXPECT_EQ(lasso.Point(22, 22), 0xFFFFFF);
    for (const QPoint outside : {QPoint(1, 1), QPoint(59, 49), QPoint(10, 10), QPoint(35, 35)})
        EXPECT_EQ(lasso.Point(outside.x(), outside.y()), 0) << outside.x() << "," << outside.y();
}

TEST_F(PictureBoxTest, FloodFillWithTheSurfaceColourEnds)
{
    QImage image = imageFrom({"..", ".."});
    // The fill colour equals the surface colour, so a painted pixel still looks unfilled. A fill
    // that told visited pixels only by their changed colour would go round for ever.
    EXPECT_TRUE(floodFill(image, 0, 0, colourOf('.'), FloodFillType::Surface, colourOf('.')));
    EXPECT_EQ(gridOf(image), (Grid{"..", ".."}));
}

TEST_F(PictureBoxTest, PointReadsRgbOrMinusOneOutside)
{
    PictureBox box;
    box.setAutoSize(true);
    box.setPicture(imageFrom({"RG", "B."}));
    struct Case { double x, y; int colour; };
    // Coordinates round half to even before the bounds check: (1.4, 0.6) reads pixel (1, 1), (0.5,
    // 0.5) reads (0, 0), and 1.5 becomes 2, just outside the 2-pixel width, hence -1.
    for (const Case c : {Case{0, 0, 0xFF0000}, {1, 0, 0x00FF00}, {0, 1, 0x0000FF},
                         {1.4, 0.6, 0xFFFFFF}, {0.5, 0.5, 0xFF0000}, {1.5, 0.5, -1},
                         {2, 0, -1}, {-1, 0, -1},
                         {0, 2, -1}})
        EXPECT_EQ(box.Point(c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST_F(PictureBoxTest, CaptureGivesRgbTopRowFirstAndCopyPadsWithBlack)
{
    PictureBox box;
    box.setAutoSize(true);
    box.setPicture(imageFrom({"RGB", "CYM"}));
    const codecs::Raster raster = box.captureRaster();
    ASSERT_EQ(raster.width, 3);
    ASSERT_EQ(raster.height, 2);
    // The top byte is masked off, so the test does not depend on what the raster keeps there.
    EXPECT_EQ(raster.row(0)[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(raster.row(0)[2] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(raster.row(1)[1] & 0xFFFFFF, 0xFFFF00u);

    // One column more and one row fewer than the picture: the added column is black, whatever the
    // box's back colour, and the second row is left out.
    EXPECT_EQ(gridOf(box.copyImage(4, 1)), (Grid{"RGB#"}));
}

TEST_F(PictureBoxTest, ColourFromBgrSwapsRedAndBlue)
{
    // Red sits in the lowest byte, the reverse of QRgb. The second value reads the same both ways,
    // so the first and third are the ones that would expose a missing swap.
    EXPECT_EQ(colorFromBgr(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(colorFromBgr(0xC0FFC0), QColor(192, 255, 192));
    EXPECT_EQ(colorFromBgr(0xC00000), QColor(0, 0, 192));
}

TEST_F(PictureBoxTest, PrintAdvancesThePrintPositionAndClsResetsIt)
{
    PictureBox box;
    shape(box, 200, 60);
    box.setForeColor(Qt::black);
    box.Print(QStringLiteral("帮助\r\n"));
    EXPECT_DOUBLE_EQ(box.currentX(), 0);
    EXPECT_GT(box.currentY(), 5);
    // Smoothed glyph edges may give colours outside the palette, which read as '?'. Anything other
    // than '.' therefore counts as ink.
    bool inked = false;
    for (const std::string& row : gridOf(box.image()))
        inked = inked || row.find_first_not_of('.') != std::string::npos;
    EXPECT_TRUE(inked);
    const double oneLine = box.currentY();
    box.Print(QStringLiteral("帮助\r\n"));  // printed again below the first
    EXPECT_DOUBLE_EQ(box.currentY(), 2 * oneLine);
    box.Cls();
    EXPECT_DOUBLE_EQ(box.currentY(), 0);
}

TEST_F(PictureBoxTest, MouseEventsGiveButtonAndBoxPixelsAlsoOutside)
{
    PictureBox box;
    box.Move(0, 0, 20, 20);
    box.setBorderStyle(BorderStyle::FixedSingle);
    QSignalSpy down(&box, &PictureBox::MouseDown);
    QSignalSpy move(&box, &PictureBox::MouseMove);
    QSignalSpy up(&box, &PictureBox::MouseUp);
    QSignalSpy dbl(&box, &PictureBox::DblClick);

    // Events go straight to the box, so no real pointer is needed. Positions are in widget
    // coordinates with the border included, and the signals report them less the 2-pixel border:
    // (7, 5) arrives as (5, 3). Points outside are passed on unclipped, (-10, 50) as (-12, 48).
    auto send = [&box](QEvent::Type type, QPointF at, Qt::MouseButton button,
                       Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent event(type, at, box.mapToGlobal(at), button, held, mods);
        QCoreApplication::sendEvent(&box, &event);
    };
    send(QEvent::MouseButtonPress, {7, 5}, Qt::RightButton, Qt::RightButton, Qt::ShiftModifier);
    // A move names no button of its own, so the expected 2 for the right button has to come from
    // the held buttons. On release it is the other way round: nothing is held any more and the 2
    // comes from the released button.
    send(QEvent::MouseMove, {-10, 50}, Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {30, -4}, Qt::RightButton, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, {3, 3}, Qt::LeftButton, Qt::LeftButton);

    // These size checks are ASSERTs because indexing an empty spy in the next line would be
    // invalid.
    ASSERT_EQ(down.size(), 1);
    EXPECT_EQ(down[0], (QList<QVariant>{2, 1, 5.0, 3.0}));
    ASSERT_EQ(move.size(), 1);
    EXPECT_EQ(move[0], (QList<QVariant>{2, 0, -12.0, 48.0}));
    ASSERT_EQ(up.size(), 1);
    EXPECT_EQ(up[0], (QList<QVariant>{2, 0, 28.0, -6.0}));
    EXPECT_EQ(dbl.size(), 1);
    EXPECT_EQ(down.size(), 1);  // the second press of a double click is no MouseDown
}

TEST_F(PictureBoxTest, MousePointers)
{
    QWidget window;
    PictureBox box(&window);
    box.setMousePointer(MousePointer::Cross);
    EXPECT_EQ(box.cursor().shape(), Qt::CrossCursor);
    // Storing an icon and choosing it are separate steps; the stored cursor is looked for only
    // once the pointer is set to Custom.
    box.setMouseIcon(QCursor(Qt::PointingHandCursor));
    box.setMousePointer(MousePointer::Custom);
    EXPECT_EQ(box.cursor().shape(), Qt::PointingHandCursor);
    box.setMousePointer(MousePointer::Default);
    // Default takes the box's own cursor away instead of setting an arrow, so the box shows its
    // parent's cursor again.
    EXPECT_FALSE(box.testAttribute(Qt::WA_SetCursor));

    setScreenMousePointer(MousePointer::Hourglass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Qt stacks override cursors. A second Hourglass must not push another entry, or the single
    // Default after it would leave the wait cursor showing.
    setScreenMousePointer(MousePointer::Hourglass);
    setScreenMousePointer(MousePointer::Default);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace velmoran
