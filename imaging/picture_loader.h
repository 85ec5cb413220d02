#pragma once
// Opens the pictures the program reads: BMP, JPEG, GIF (first frame), ICO,
// CUR, WMF, EMF, PNG, TIFF (first page), WebP, HEIC/HEIF, AVIF and JPEG XL
// (first frame), recognised by their content. Pictures come out upright by
// their orientation, in sRGB (an embedded colour profile converted, CMYK
// turned into RGB), 8 bits a channel, flattened on white. Failures come back
// as values with a message for the user.

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <string>

#include "imaging/decoded_picture.h"
#include "imaging/load_error.h"
#include "imaging/turbo_jpeg.h"

namespace velmoran {

// What the caller keeps of the picture instead of having it converted for
// an output without it.
struct LoadOptions {
    bool keepAlpha = false;    // ARGB32 when the picture has transparency, else flattened on white
    bool keepProfile = false;  // the pixels left in their embedded RGB profile, given in `iccProfile`
};

struct LoadedPicture {
    QImage image;        // upright, opaque RGB32 (or ARGB32, see LoadOptions); smaller than `size` when shrunk on load
    QSize size;          // the picture's own upright size in pixels
    LoadError error = LoadError::None;
    QString message;     // for the user, in Chinese, naming the file and the reason
    QString why;         // the reason alone, in Chinese (for lists that name the file themselves)
    std::string reason;  // the reason in English, for the command line
    int entries = 1;     // pictures an icon file holds; the largest one opens
    QByteArray iccProfile;  // the profile `image` is in when kept (LoadOptions); empty means sRGB
    bool transparent = false;  // the picture has an alpha channel, kept or flattened
    bool ok() const { return error == LoadError::None; }
};

class PictureLoader {
public:
    // Reads `path`. When `wanted` gives a size, a large JPEG is decoded
    // straight to a smaller size that still covers it in both directions;
    // `size` is always the picture's own size. The returned image shares a
    // buffer the loader reuses next time when the caller has let go of it.
    // Other formats shrink on load as far as their libraries allow.
    LoadedPicture load(const QString& path, const WantedSize& wanted = {}, const LoadOptions& options = {});

    // The picture's own upright size, read from its header where the format
    // gives it (JPEG, PNG, BMP, GIF, WMF, EMF, WebP, HEIF, AVIF, JPEG XL) without decoding the
    // pixels; other formats are decoded. A cut-off or damaged file is still
    // told as far as its structure shows. `image` stays null.
    LoadedPicture readSize(const QString& path);

private:
    JpegDecoder decoder_;
    QImage buffer_;
};

// A failure value for `path` with its messages; `systemError` is the errno
// behind an Unreadable file.
LoadedPicture loadFailure(const QString& path, LoadError error, QSize size = {}, int systemError = 0);

// One-off form of PictureLoader::load.
LoadedPicture LoadPicture(const QString& path, const WantedSize& wanted = {}, const LoadOptions& options = {});

}  // namespace velmoran
