#include "convert/zoom_geometry.h"

#include <algorithm>
#include <cmath>

namespace velmoran::convert {

int roundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

QSize previewSize(float width, float height) {
    if (width <= 100 && height <= 100) return QSize(roundHalfEven(width), roundHalfEven(height));
    // Single precision on purpose: 400 / (400 / 300) must come back as 300.
    const float r = (width >= height ? width : height) / 300.0f;
    return QSize(roundHalfEven(width / r), roundHalfEven(height / r));
}

ZoomLayout zoomLayout(float sourceWidth, float sourceHeight, int percent) {
    ZoomLayout z;
    z.percent = clampZoom(percent);
    const double f = z.percent / 100.0;
    z.zoomWidth = f * sourceWidth;
    z.zoomHeight = roundHalfEven(f * sourceHeight);

    z.hMax = roundHalfEven(z.zoomWidth - kViewportWidth);
    z.hValue = roundHalfEven((z.zoomWidth - kViewportWidth) / 2);
    z.left = (kViewportWidth - z.zoomWidth) / 2;

    z.vMax = z.zoomHeight - kViewportHeight;
    z.vValue = roundHalfEven((z.zoomHeight - kViewportHeight) / 2.0);
    z.top = (kViewportHeight - z.zoomHeight) / 2.0;

    z.hEnabled = z.zoomWidth > kViewportWidth;
    z.vEnabled = z.zoomHeight > kViewportHeight;
    return z;
}

int clampZoom(int percent) { return std::clamp(percent, kMinZoom, kMaxZoom); }
int zoomIn(int percent) { return clampZoom(percent + kZoomStep); }
int zoomOut(int percent) { return clampZoom(percent - kZoomStep); }

bool wheelOverPicture(double x, double y, double zoomWidth, int zoomHeight) {
    double x1 = kViewportOrigin, x2 = kViewportOrigin + kViewportWidth;
    if (zoomWidth < kViewportWidth) {
        x1 = kViewportOrigin + (kViewportWidth - zoomWidth) / 2;
        x2 = x1 + zoomWidth;
    }
    double y1 = kViewportOrigin, y2 = kViewportOrigin + kViewportHeight;
    if (zoomHeight < kViewportHeight) {
        y1 = (kViewportHeight - zoomHeight) / 2.0 + kViewportOrigin;
        y2 = roundHalfEven(y1 + zoomHeight);
    }
    return x > x1 && x < x2 && y > y1 && y < y2;
}

}  // namespace velmoran::convert
