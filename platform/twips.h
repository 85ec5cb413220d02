#pragma once
// Window designs are measured in twips; at the designed size a pixel is 15 twips.

#include <QRect>
#include <QRectF>

namespace velmoran {

inline constexpr double kTwipsPerPixel = 15.0;

constexpr double twipsToPixels(double twips) { return twips / kTwipsPerPixel; }
constexpr double pixelsToTwips(double pixels) { return pixels * kTwipsPerPixel; }

// A designed rectangle (left, top, width, height in twips) in pixels, rounded.
QRect twipsRectToPixels(double left, double top, double width, double height);

}  // namespace velmoran
