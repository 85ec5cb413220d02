#pragma once
// Geometry of the conversion window's working area, free of widgets: the
// preview size of an opened picture, the place and scroll ranges of the
// zoomed picture in the viewport, the zoom steps and the wheel's hit test.
//
// All places are in pixels of the working area (Picture3) unless named
// otherwise; the viewport is 689 x 425 pixels and its top-left corner lies at
// (8, 8) in the window's client area.

#include <QSize>

namespace velmoran::convert {

inline constexpr int kViewportWidth = 689;
inline constexpr int kViewportHeight = 425;
inline constexpr int kViewportOrigin = 8;  // of the viewport in the window's client area
inline constexpr int kMinZoom = 10;
inline constexpr int kMaxZoom = 1000;
inline constexpr int kZoomStep = 10;

// Nearest integer, halves to even (144.5 -> 144, 155.5 -> 156).
int roundHalfEven(double v);

// Size of the preview box for a picture of `width` x `height` pixels: the
// longer side becomes 300 (small pictures over 100 are enlarged), a picture
// of at most 100 x 100 keeps its size.
QSize previewSize(float width, float height);

// Where and how large the picture is drawn at a zoom factor, with the two
// scroll bars. Left and top keep their half pixels; the box is placed at the
// nearest pixel.
struct ZoomLayout {
    int percent = 0;        // the factor actually used, 10..1000
    double zoomWidth = 0;   // drawn width (may be fractional)
    int zoomHeight = 0;     // drawn height, rounded
    double left = 0;        // of the box in the working area
    double top = 0;
    int hMax = 0, hValue = 0;  // may be negative while the bar is disabled
    int vMax = 0, vValue = 0;
    bool hEnabled = false;
    bool vEnabled = false;
};

ZoomLayout zoomLayout(float sourceWidth, float sourceHeight, int percent);

// One step of the zoom tool: +10 for the left button or a wheel turned
// towards the user, -10 otherwise, kept within 10..1000.
int zoomIn(int percent);
int zoomOut(int percent);
int clampZoom(int percent);

// Whether a wheel turn at `x`, `y` (the window's client coordinates) lies
// strictly inside the drawn picture of `zoomWidth` x `zoomHeight`.
bool wheelOverPicture(double x, double y, double zoomWidth, int zoomHeight);

}  // namespace velmoran::convert
