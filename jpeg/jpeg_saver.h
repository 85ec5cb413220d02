#pragma once
// The main window's JPEG files: pixels as a 4:2:0 JPEG at quality 1..100
// (baseline with Huffman tables computed for the picture unless told
// otherwise), whole or not at all.

#include <cstdint>
#include <string>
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
    codecs::Result SaveDIB(int picW, int picH, const void* bits, const std::string& destFilename, int JPGQuality,
                           const JpegOptions& options = {});

private:
    JpegEncoder encoder_;
};

// Writes `pixels` as the file `path` at `quality`, coded by `encoder`: one
// that is kept between saves (as the window and the batch workers keep
// theirs) reuses its memory.
codecs::Result SaveJpeg(JpegEncoder& encoder, const JpegPixels& pixels, int quality, const std::string& path,
                        const JpegOptions& options = {});

}  // namespace velmoran
