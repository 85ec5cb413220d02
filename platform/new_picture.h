#pragma once
// The new picture of the main window and the command line: a file read and
// stretched to the new size, either its own size divided by a scale divisor
// or a custom width and height.

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include "imaging/picture_loader.h"
#include "imaging/resample.h"

namespace velmoran {

inline constexpr int kMinScaleDivisor = 1;
inline constexpr int kMaxScaleDivisor = 10;
inline constexpr int kMaxNewSide = 30000;  // pixels, custom sizes

struct SizeRequest {
    bool custom = false;   // custom width and height, else the scale divisor
    int scaleDivisor = 5;  // 1 keeps the own size, 10 gives a tenth
    double width = 0;      // custom size in pixels
    double height = 0;
    // With `fit` (and not `custom`): width x height is a box; the own size is
    // made as large as fits in it, keeping its proportions, never enlarged.
    bool fit = false;
    LoadOptions load;  // what of the source is kept: its colour profile, its transparency
    ResampleProgress progress;  // told the rows done while the picture is stretched
};

enum class CustomSizeCheck { Ok, NotANumber, TooSmall, TooLarge };

// Reads a typed custom width or height: a decimal number whose whole pixel
// value (halves to even) lies in 1..kMaxNewSide.
CustomSizeCheck checkCustomSide(const QString& text, double* value = nullptr);

// False when a new picture of `size` would hold more pixels than the largest
// picture that opens (a 30000 x 30000 picture would need 3.6 GB).
inline bool newSizeFits(QSize size) { return qint64(size.width()) * size.height() <= kMaxPicturePixels; }

// The largest size of `own`'s proportions within `box`, never larger than
// `own`: the limiting side takes the box's, the other one is rounded (halves
// to even), at least 1.
QSize fitWithin(QSize own, QSize box);

// The requested size: the own size divided by the divisor (a real quotient),
// the custom size, or the own size fitted within the box.
QSizeF targetSize(QSize own, const SizeRequest& request);

// The target in whole pixels, halves to even. A scaled picture keeps at least
// one pixel a side.
QSize newPixelSize(QSizeF target, bool custom);

struct NewPicture {
    LoadedPicture source;  // own size, or the failure with its message
    QSizeF target;
    QSize size;            // NewWidth x NewHeight
    QImage image;          // the picture stretched to `size`, RGB32 (ARGB when transparency is kept)
    bool ok() const { return source.ok() && !image.isNull(); }
};

// Reads `path` and stretches it to the requested size. On failure `source`
// holds the reason (a custom size that is not usable, or memory for the
// stretch, count as failures too).
NewPicture makeNewPicture(PictureLoader& loader, const QString& path, const SizeRequest& request);

// The same into `out`, whose stretched image keeps its buffer from the last
// call when the new size is the same (a caller that makes picture after
// picture at one size touches no fresh memory for it).
void makeNewPictureInto(PictureLoader& loader, const QString& path, const SizeRequest& request, NewPicture& out);

}  // namespace velmoran
