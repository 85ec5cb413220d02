#pragma once
// Pixel operations on a picture box's retained image, free of widgets so that
// tests run them without a display. Images are QImage::Format_RGB32; colours
// are 0xRRGGBB (the top byte is ignored). A point (x, y) names the pixel whose
// top-left corner is (x, y); drawing geometry is centred on pixel centres.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <cstdint>

#include "codecs/raster.h"

namespace velmoran {

// How a drawn pixel combines with the pixel under it (the toolkit's values).
enum class DrawMode {
    Invert = 6,    // every touched pixel becomes its inverse; the colour is ignored
    XorPen = 7,    // pixel XOR pen colour
    CopyPen = 13,  // pixel = pen colour
};

// Raster operation of a blit between two images.
enum class BlitOp {
    Copy,  // dest = src
    And,   // dest = dest AND src
    Or,    // dest = dest OR src
};

enum class FloodFillType {
    Border,   // fill outwards until pixels of the given colour
    Surface,  // fill the connected pixels that have the given colour
};

// Nearest integer, halves to the even neighbour (62.5 -> 62, 63.5 -> 64).
int roundToPixel(double v);

// A new canvas of w x h pixels (negative sizes count as 0) filled with `fill`.
QImage makeCanvas(int w, int h, QColor fill);

// Which pixels one drawn primitive touches: `bits` (Format_Grayscale8,
// non-zero = covered) placed with its top-left pixel at `origin`.
struct CoverageMask {
    QPoint origin;
    QImage bits;

    bool covers(int x, int y) const;
};

// Applies `color` with `mode` to every covered pixel that lies inside `image`
// and is not covered by `except` (when given). Each pixel is touched once, so
// drawing the same primitive twice in Invert or XorPen mode restores it.
void applyMask(QImage& image, const CoverageMask& mask, QRgb color, DrawMode mode,
               const CoverageMask* except = nullptr);

// One pixel; outside the image nothing happens.
void plotPixel(QImage& image, int x, int y, QRgb color, DrawMode mode);

// A 1-pixel line from a to b, both end points included, each pixel once.
void drawThinLine(QImage& image, QPoint a, QPoint b, QRgb color, DrawMode mode);

// Coverage of a line `width` pixels wide with round ends; widths up to 1 give
// the same pixels as drawThinLine.
CoverageMask lineMask(QPointF a, QPointF b, double width);

// Coverage of a rectangle's outline between the corner pixels a and b
// (inclusive), `width` pixels thick, and of the inside it encloses.
CoverageMask boxOutlineMask(QPoint a, QPoint b, int width);
CoverageMask boxInteriorMask(QPoint a, QPoint b, int width);
// The whole rectangle between the corner pixels a and b, both included.
CoverageMask boxFillMask(QPoint a, QPoint b);

// An ellipse, arc or pie. Angles in radians counter-clockwise as seen on the
// screen, 0 pointing right; `sweep` > 0. `outline` gives the stroke (with the
// two radius lines for a pie), the other the enclosed area of a full ellipse
// or pie (empty for an open arc).
struct EllipseShape {
    QPointF centre;
    double radiusX = 0;
    double radiusY = 0;
    bool full = true;         // a whole ellipse; start/sweep ignored
    double start = 0;
    double sweep = 0;
    bool lineToCentreFromStart = false;
    bool lineToCentreFromEnd = false;
};
CoverageMask ellipseOutlineMask(const EllipseShape& shape, double width);
CoverageMask ellipseInteriorMask(const EllipseShape& shape);

// Copies a w x h block from src (sx, sy) to dest (dx, dy) with `op`, clipped to
// both images. src and dest may be the same image.
void bitBlt(QImage& dest, int dx, int dy, int w, int h, const QImage& src, int sx, int sy,
            BlitOp op);

// Inverts every pixel of `rect` (clipped to the image).
void invertRect(QImage& image, const QRect& rect);

// 4-connected flood fill from (x, y) with `fill`. Surface: the area of pixels
// equal to `color` connected to the seed; nothing happens when the seed has
// another colour. Border: the area of pixels different from `color`. Returns
// false when the seed lies outside the image or no pixel could be filled.
bool floodFill(QImage& image, int x, int y, QRgb color, FloodFillType type, QRgb fill);

// Draws the source rectangle of `src` stretched into the destination rectangle
// of `dest` (pixels; a negative width or height mirrors). Nearest-pixel
// sampling unless `smooth`; transparent source pixels blend over the image.
void stretchDraw(QImage& dest, const QRectF& destRect, const QImage& src, const QRectF& srcRect,
                 bool smooth = false);

// A view of the image as the writers take it: 0xRRGGBB, top row first. Valid
// while the image is neither changed nor destroyed.
codecs::Raster rasterView(const QImage& image);

}  // namespace velmoran
