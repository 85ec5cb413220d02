#pragma once
// Checks of a picture file's structure before a reader sees it. Qt's BMP and
// GIF readers show whatever part of a cut-off file they got, and libpng
// reports its errors straight to stderr: these checks tell a whole file from
// one that ends before its picture does, and from one whose header makes no
// sense, without decoding the pixels.

#include <QByteArray>
#include <QSize>

namespace velmoran {

enum class Completeness {
    Whole,      // nothing wrong found (or not a format checked here)
    Truncated,  // the file ends before the picture does
    Damaged,    // header fields no reader accepts, a bad checksum
    TooWide,    // a side beyond what the readers take (JPEG 65500, PNG 1000000)
};

// BMP: the pixel data its header asks for, computed without overflow.
Completeness bmpCompleteness(const QByteArray& bytes);

// GIF: the data of the first frame.
Completeness gifCompleteness(const QByteArray& bytes);

// PNG: the header's fields and the chunks up to IEND with the checksums of
// the critical ones.
Completeness pngCompleteness(const QByteArray& bytes);

// JPEG: the markers up to the first scan and an end marker after it.
Completeness jpegCompleteness(const QByteArray& bytes);

// The check for whichever of these formats `bytes` is in.
Completeness pictureCompleteness(const QByteArray& bytes);

// The size a BMP header gives, or a GIF's logical screen (what Qt's reader
// draws); invalid for other formats or a header too short to tell.
QSize declaredSize(const QByteArray& bytes);

}  // namespace velmoran
