#pragma once
// Whether a picture file holds enough data to fill the picture its header
// promises. Readers fill what is missing with grey or background, so a file
// cut short (and then given an end marker or trailer) would otherwise open as
// a whole picture, and a few hundred bytes declaring 16384 x 16384 pixels
// would be decoded to a gigabyte of made-up pixels. Each check is far
// cheaper than decoding and never looks at a pixel.

#include <QByteArray>

#include "imaging/picture_completeness.h"

namespace velmoran {

// JPEG with Huffman coding: every block of every component costs at least
// one bit of DC code, and at least one more for its AC codes in a sequential
// scan; the data after the first scan header must hold that many bits.
Completeness jpegDataCompleteness(const QByteArray& bytes);

// GIF: the first frame's LZW codes, counted (not decoded) up to the end
// code, must give every pixel of the frame.
Completeness gifDataCompleteness(const QByteArray& bytes);

// BMP with run-length coding: the runs must reach their end-of-picture code
// or end every row before the file ends.
Completeness bmpDataCompleteness(const QByteArray& bytes);

// PNG: the image data, at deflate's best ratio (1032 to 1), must be able to
// hold the picture's pixel bytes.
Completeness pngDataCompleteness(const QByteArray& bytes);

// TIFF: the first directory, and the strips or tiles of the first page it
// points to, must lie within the file.
Completeness tiffDataCompleteness(const QByteArray& bytes);

// The check for whichever of these formats `bytes` is in: Truncated when
// the data cannot fill the picture, else Whole (what these checks do not
// judge is left to the structure checks and the readers).
Completeness dataCompleteness(const QByteArray& bytes);

}  // namespace velmoran
