#pragma once
// Opens the pictures the program reads: BMP, JPEG, GIF (first frame), ICO,
// CUR, WMF and EMF (and whatever else Qt's readers know), recognised by their
// content. Photos come out upright by their EXIF orientation. Failures come
// back as values with a message for the user.

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <string>

#include "imaging/turbo_jpeg.h"

namespace velmoran {

enum class LoadError {
    None,
    Missing,      // no such file
    Unreadable,   // no permission, a folder, an I/O error
    NotAFile,     // a pipe, socket or device: only regular files are read
    Truncated,    // the file ends before the picture does
    Damaged,      // the picture data makes no sense
    Unsupported,  // a known format, but a side or feature its reader does not take
    NotAPicture,  // no reader knows the content
    TooLarge,     // more than kMaxPicturePixels
    OutOfMemory,
};

// The largest picture that opens: 16384 x 16384 pixels (268 megapixels).
inline constexpr qint64 kMaxPicturePixels = qint64(16384) * 16384;

struct LoadedPicture {
    QImage image;        // upright, opaque RGB32; smaller than `size` when shrunk on load
    QSize size;          // the picture's own upright size in pixels
    LoadError error = LoadError::None;
    QString message;     // for the user, in Chinese, naming the file and the reason
    QString why;         // the reason alone, in Chinese (for lists that name the file themselves)
    std::string reason;  // the reason in English, for the command line
    int entries = 1;     // pictures an icon file holds; the largest one opens
    bool ok() const { return error == LoadError::None; }
};

// Given the picture's own upright size, the size it is going to be shown at.
using WantedSize = std::function<QSize(QSize own)>;

class PictureLoader {
public:
    // Reads `path`. When `wanted` gives a size, a large JPEG is decoded
    // straight to a smaller size that still covers it in both directions;
    // `size` is always the picture's own size. The returned image shares a
    // buffer the loader reuses next time when the caller has let go of it.
    LoadedPicture load(const QString& path, const WantedSize& wanted = {});

    // The picture's own upright size, read from its header where the format
    // gives it (JPEG, PNG, BMP, GIF, WMF, EMF) without decoding the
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
LoadedPicture LoadPicture(const QString& path, const WantedSize& wanted = {});

}  // namespace velmoran
