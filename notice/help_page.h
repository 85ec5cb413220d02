#pragma once
// The help window's page of usage instructions, drawn in code.

#include <QImage>
#include <QString>

namespace velmoran {

inline constexpr int kHelpPageWidth = 905;
inline constexpr int kHelpPageHeight = 518;
// The help window shows the page from this corner on; the strip above and to
// the left of it stays outside the window.
inline constexpr int kHelpPageHiddenLeft = 8;
inline constexpr int kHelpPageHiddenTop = 56;

// A 905 x 518 page: picture compression (single picture and batch) on the
// left, format conversion on the right.
QImage drawHelpPage();

// The page's caution about the original picture: saving under its own name
// replaces it.
QString helpPageCaution();

}  // namespace velmoran
