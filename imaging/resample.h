#pragma once
// The one way pictures are stretched to a new size, for the main window, the
// batch and the command line: along an axis that shrinks every target pixel
// is the area average of the source pixels it covers; along an axis that
// grows it is interpolated bilinearly between the two nearest source pixels.

#include <QImage>
#include <QSize>

#include <functional>

namespace velmoran {

// `source` stretched to `size` as RGB32. A null image when `size` is empty or
// the memory cannot be had. Transparent pixels are taken over white, unless
// `keepAlpha`: then a source with an alpha channel comes out as premultiplied
// ARGB32, its transparency stretched with it.
QImage resample(const QImage& source, QSize size, bool keepAlpha = false);

// Rows of the target done so far, and all of them; called every few rows
// while a picture is stretched, on the stretching thread.
using ResampleProgress = std::function<void(int done, int rows)>;

// The same into `target`, whose buffer is reused when it already has `size`
// and the format wanted (a caller that stretches again and again keeps its
// memory). False when `size` is empty or the memory cannot be had.
bool resampleInto(const QImage& source, QSize size, QImage& target, bool keepAlpha = false,
                  const ResampleProgress& progress = {});

// `image` as opaque RGB32, transparent parts drawn over white.
QImage opaqueRgb32(const QImage& image);

}  // namespace velmoran
