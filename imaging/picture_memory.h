#pragma once
// Memory for large pictures. A fresh 20-megapixel picture touches 80 MB of
// new pages; asked for in huge pages where the system offers them, it costs
// a few hundred page faults instead of twenty thousand.

#include <QImage>
#include <QSize>

namespace velmoran {

// A new RGB32 image of `size` (contents undefined); a null image when the
// size is empty or the memory cannot be had.
QImage newRgb32Picture(QSize size);

}  // namespace velmoran
