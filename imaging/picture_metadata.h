#pragma once
// Metadata carried from a source picture into the JPEG file made from it:
// the EXIF block and the ICC profile of a JPEG source, the EXIF block made to
// fit the new file (upright, no thumbnail, the new pixel size).

#include <QByteArray>
#include <QSize>
#include <QString>

#include "jpeg/jpeg_encoder.h"

namespace velmoran {

// The EXIF block (the TIFF structure after "Exif\0\0") and the ICC profile of
// the JPEG file at `path`, as stored; empty parts when it has none, when the
// file is not a JPEG file or cannot be read.
JpegMetadata readJpegMetadata(const QString& path);

// `tiff` for a file whose pixels already stand upright at `newSize`: the
// orientation set to 1, the thumbnail and its directory dropped, the EXIF
// pixel width and height set to the new size. Everything else stays where it
// was, so maker notes that point into the block stay valid. Empty when the
// block cannot be read as TIFF.
QByteArray uprightExif(const QByteArray& tiff, QSize newSize);

// The metadata of `path` ready to be copied into a new file of `newSize`.
JpegMetadata metadataForCopy(const QString& path, QSize newSize);

}  // namespace velmoran
