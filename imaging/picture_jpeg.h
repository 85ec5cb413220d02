#pragma once
// The JPEG engine for Qt pictures: the top-left `width` x `height` pixels of
// an RGB32 QImage handed to the saver, the encoder and the search for a file
// size, which take plain pixel rows.

#include <QImage>
#include <QString>

#include <optional>

#include "codecs/result.h"
#include "jpeg/jpeg_encoder.h"
#include "jpeg/quality_for_size.h"

namespace velmoran {

// The top-left `width` x `height` pixels of `picture`; nothing when it is
// not RGB32 or smaller than that, or the size is not positive.
std::optional<JpegPixels> jpegPixelsOf(const QImage& picture, int width, int height);

// Writes the top-left `newWidth` x `newHeight` pixels of `picture` as
// `fileName` at `quality`, coded by `encoder`: one that is kept between saves
// (as the window and the batch workers keep theirs) reuses its memory.
codecs::Result SavePictureAsJpeg(JpegEncoder& encoder, const QString& fileName, int quality, const QImage& picture,
                                 int newWidth, int newHeight, const JpegOptions& options = {});

// The same with an encoder of its own, for a single save.
codecs::Result SavePictureAsJpeg(const QString& fileName, int quality, const QImage& picture, int newWidth,
                                 int newHeight, const JpegOptions& options = {});

// The bytes SavePictureAsJpeg writes for the same arguments, encoded into
// `encoder`'s memory instead of a file (the preview measures and shows them).
bool EncodePictureAsJpeg(JpegEncoder& encoder, int quality, const QImage& picture, int newWidth, int newHeight,
                         const JpegOptions& options = {});

// The highest quality whose file of the top-left `width` x `height` pixels
// of `picture` has at most `maxBytes` bytes (see jpeg/quality_for_size.h);
// nothing when the picture does not hold those pixels or an encode fails.
std::optional<QualityForSize> qualityForSize(JpegEncoder& encoder, const QImage& picture, int width, int height,
                                             std::size_t maxBytes, const JpegOptions& options = {},
                                             std::optional<SizeAtQuality> known = std::nullopt);

// Gives `fileName` the extension `extension` (without dot): kept when the
// name already ends in it in any letter case, replacing another one, added
// when there is none. Only the part after the last "/" is looked at.
void EnsureExtension(QString& fileName, const QString& extension);

}  // namespace velmoran
