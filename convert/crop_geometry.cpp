/*
 * Turns a mouse drag over the zoomed picture into a crop: the band grows from press to far corner,
 * then yields a target box and, divided by the zoom factor, a source rectangle.
 */
#include "convert/crop_geometry.h"

#include <cmath>

namespace velmoran::convert {

CropBand CropBand::start(QPointF press, bool square) {
    CropBand b;
    b.x1 = press.x();
    b.y1 = std::nearbyint(press.y());
    b.x2 = b.x1;
    b.y2 = b.y1;
    b.square = square;
    return b;
}

bool CropBand::moveTo(QPointF p, double width, double height) {
    // A rejected point leaves the previous corner standing, so a click without a drag keeps a
    // zero-sized band.
    if (!(p.x() > x1 && p.x() <= width && p.y() > y1 && p.y() <= height)) return false;
    x2 = p.x();
    y2 = p.y();
    if (square) {
        // Square on the shorter side.
        if (x2 - x1 <= y2 - y1)
            y2 = y1 + (x2 - x1);
        else
            x2 = x1 + (y2 - y1);
    }
    return true;
}

CropResult plainCrop(const CropBand& band, QPointF boxTopLeft, int percent) {
    const double s = percent / 100.0;
    CropResult r;
    r.box = QRectF(boxTopLeft.x() + band.x1, boxTopLeft.y() + band.y1, band.width(), band.height());
    // The percent must not be zero; at 200, a band 100 wide covers 50 source pixels.
    r.source = QRectF(band.x1 / s, band.y1 / s, band.width() / s, band.height() / s);
    return r;
}

CropResult iconCrop(const CropBand& band, int percent) {
    const double s = percent / 100.0;
    // Width stands for both sides, so the band must have been started with square set.
    const double side = band.width() / s;
    CropResult r;
    r.box = QRectF(kIconLeft, kIconTop, kIconSide, kIconSide);
    r.source = QRectF(band.x1 / s, band.y1 / s, side, side);
    return r;
}

}  // namespace velmoran::convert
