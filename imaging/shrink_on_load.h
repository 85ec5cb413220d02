#pragma once
// Shrinking on load for formats whose libraries decode only at full size:
// the decoded picture is reduced at once by a whole factor, so that what the
// loader keeps and converts is no larger than the size the caller shows.

#include <QImage>
#include <QSize>

namespace velmoran {

// The largest whole factor by which `stored` can be divided and still cover
// `wanted` in both directions; 1 when none can.
int coverFactor(QSize stored, QSize wanted);

// `pixels` with each `factor` x `factor` block averaged into one pixel (the
// last row and column of blocks may be partial), in its own format for the
// 8- and 16-bit four-channel formats (transparent pixels weighed by their
// alpha), converted to ARGB32 otherwise. A null image when out of memory.
QImage shrinkByFactor(const QImage& pixels, int factor);

}  // namespace velmoran
