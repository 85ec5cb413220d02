#pragma once
// Colours of pictures that carry their own colour profile (a Display P3
// photo, an Adobe RGB scan, CMYK print files) converted to the sRGB the
// screens and the writers assume, with lcms2; and the reduction of 16-bit
// pictures to 8 bits a channel, rounded.

#include <QByteArray>
#include <QImage>

#include "imaging/decoded_picture.h"

namespace velmoran {

// Whether `icc` describes sRGB itself (as many cameras embed it), so that the
// pixels need no conversion.
bool isSrgbProfile(const QByteArray& icc);

// `pixels` in sRGB at 8 bits a channel: ARGB32 when it has an alpha channel,
// RGB32 otherwise. Colours are converted from `icc` (intent perceptual) when
// it is a usable profile of the pixels' kind; RGB pixels without one are
// taken as sRGB already; CMYK inks without one are converted by the plain
// formula R = (1 - C)(1 - K). A null image when out of memory.
QImage toSrgb(const QImage& pixels, InkModel ink, const QByteArray& icc);

// `pixels` at 8 bits a channel without a change of colours (16-bit values
// rounded to the nearest 8-bit one): ARGB32 or RGB32.
QImage eightBitsPerChannel(const QImage& pixels);

}  // namespace velmoran
