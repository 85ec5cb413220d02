#pragma once
// JPEG files in CMYK or YCCK (print work, mostly from Adobe's applications),
// which the RGB decoder does not take: decoded by libjpeg to their CMYK inks
// (YCCK turned into CMYK by libjpeg), for the colour conversion to make RGB.

#include <QByteArray>
#include <QSize>

#include "imaging/decoded_picture.h"

namespace velmoran {

// Whether the file's frame has four colour components.
bool isFourComponentJpeg(const QByteArray& bytes);

// The inks at `scaled` (a size libjpeg's scaling gives, or the stored
// size), with the file's ICC profile and orientation left to the caller.
// `ink` tells whether Adobe's inverted convention applies (an Adobe segment).
DecodedPicture decodeCmykJpeg(const QByteArray& bytes, QSize scaled);

}  // namespace velmoran
