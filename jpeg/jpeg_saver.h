#pragma once
// The main window's JPEG files: a picture's top-left NewWidth x NewHeight
// pixels as a 4:2:0 JPEG at quality 1..100 (baseline with Huffman tables
// computed for the picture unless told otherwise), whole or not at all.

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

#include "codecs/result.h"
#include "jpeg/jpeg_encoder.h"

namespace velmoran {

// The pixels of one write: 32-bit rows (blue, green, red, unused), bottom row first.
struct DibCanvas {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;  // width * 4
    std::vector<std::uint8_t> bits;
};

// A canvas of `newWidth` x `newHeight`; empty (no bits) when the size is not
// positive or the memory cannot be had.
DibCanvas CreateDibCanvas(int newWidth, int newHeight);

class GDIPlusJPGConvertor {
public:
    // Writes `picW` x `picH` pixels in the canvas layout (`bits` points at the
    // bottom row) as `destFilename`, replacing a file of that name only when
    // the whole file has been written.
    codecs::Result SaveDIB(int picW, int picH, const void* bits, const QString& destFilename, int JPGQuality,
                           const JpegOptions& options = {});

private:
    JpegEncoder encoder_;
};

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

// Gives `fileName` the extension `extension` (without dot): kept when the
// name already ends in it in any letter case, replacing another one, added
// when there is none. Only the part after the last "/" is looked at.
void EnsureExtension(QString& fileName, const QString& extension);

}  // namespace velmoran
