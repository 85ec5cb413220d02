#pragma once
// The crop tool's rubber band and where a finished crop puts the working
// picture, in pixels of the zoomed picture (Picture1) unless named otherwise.

#include <QPointF>
#include <QRectF>

namespace velmoran::convert {

inline constexpr int kIconSide = 32;
inline constexpr int kIconLeft = 329;  // of the icon box in the working area
inline constexpr int kIconTop = 196;

struct CropBand {
    double x1 = 0, y1 = 0;  // press point; y1 is a whole pixel
    double x2 = 0, y2 = 0;  // far corner
    bool square = false;    // the icon crop keeps the band square

    // Starts a band at the press point.
    static CropBand start(QPointF press, bool square);
    // Moves the far corner to `p` when it lies right of and below the press
    // point and inside a picture of `width` x `height`; returns whether it did.
    bool moveTo(QPointF p, double width, double height);
    double width() const { return x2 - x1; }
    double height() const { return y2 - y1; }
};

// Where the working picture goes after a crop, and which rectangle of the
// source picture is drawn into it.
struct CropResult {
    QRectF box;     // of Picture1 in the working area
    QRectF source;  // in the source picture's pixels
};

// A crop at `percent` of a box whose top-left lies at `boxLeft`, `boxTop`.
CropResult plainCrop(const CropBand& band, QPointF boxTopLeft, int percent);
// The icon crop: a 32 x 32 box at (329, 196) showing the band's square.
CropResult iconCrop(const CropBand& band, int percent);

}  // namespace velmoran::convert
