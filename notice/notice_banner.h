#pragma once
// The announcements window's banner, drawn in code.

#include <QPixmap>
#include <QSize>

namespace velmoran {

// A dark band for the program's title with a light ribbon along the bottom
// for the version line, and a small picture emblem at the left.
QPixmap drawNoticeBanner(QSize size);

}  // namespace velmoran
