#pragma once
// From the start of the process to the maximised main window on the screen.

#include <QSize>
#include <QString>

#include <memory>

class QScreen;

namespace velmoran {

class frm_Main;

// The smallest screen, in twips, on which the main window shows as designed.
inline constexpr int kMinimumScreenWidthTwips = 15300;
inline constexpr int kMinimumScreenHeightTwips = 11475;

bool screenBelowDesign(QSize screenTwips);

// The size of `screen` in twips, 15 to the pixel.
QSize screenSizeTwips(const QScreen* screen);

// Warns (through the message seam) when the screen is below the design; the
// start goes on either way.
void warnIfScreenTooSmall(QSize screenTwips);

// Warns about a small screen, then loads the main window and shows it
// maximised; a `file` given on the command line is opened as "打开图片" would.
std::unique_ptr<frm_Main> startUp(QSize screenTwips, const QString& file = {});

}  // namespace velmoran
