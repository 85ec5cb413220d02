#pragma once
// What a format adaptor hands the loader: the pixels as the file stores
// them. The loader then converts their colours to sRGB, turns them upright
// and flattens their transparency, in one place for every format.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>

#include "imaging/load_error.h"

namespace velmoran {

// Given the picture's own upright size, the size it is going to be shown at.
using WantedSize = std::function<QSize(QSize own)>;

// How the four bytes of a CMYK pixel are meant.
enum class InkModel {
    Rgb,           // `pixels` holds colours as any QImage format does
    Cmyk,          // C, M, Y, K bytes in a Format_RGBA8888 image, 255 = full ink
    CmykInverted,  // the same with 0 = full ink, as Adobe's applications write it
};

struct DecodedPicture {
    QImage pixels;        // as stored, possibly reduced in size (see `size`)
    InkModel ink = InkModel::Rgb;
    QByteArray icc;       // the embedded colour profile; empty when there is none
    int orientation = 1;  // EXIF orientation 1..8 still to be applied to `pixels`
    QSize size;           // the picture's own upright size
    LoadError error = LoadError::None;
    bool ok() const { return error == LoadError::None; }
};

inline DecodedPicture decodeFailure(LoadError error, QSize size = {}) {
    DecodedPicture out;
    out.error = error;
    out.size = size;
    return out;
}

// Whether a picture of `size` is beyond kMaxPicturePixels.
inline bool beyondMaxPixels(QSize size) { return qint64(size.width()) * size.height() > kMaxPicturePixels; }

}  // namespace velmoran
