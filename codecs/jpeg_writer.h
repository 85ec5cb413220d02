#pragma once
// Baseline JFIF writer: sequential DCT, Huffman coding with the example
// tables, 4:2:0 colour or one greyscale component, no restart markers.
//
// The picture is read as an even-width 24-bit capture: a picture of odd width
// loses its right-most column. Pictures from 2 x 1 up to 65500 x 65500 pixels
// and qualities 20..100 are written; anything else is refused before a byte
// is produced.

#include <string>

#include "codecs/progress.h"
#include "codecs/raster.h"
#include "codecs/result.h"
#include "codecs/sink.h"

namespace velmoran::codecs {

struct JpegOptions {
    int quality = 85;   // 20..100
    bool grey = false;  // one luminance component instead of colour
};

// Checks the picture and options without writing anything.
Result CheckJpeg(const Raster& raster, const JpegOptions& options);

// Writes the whole file into `out`. Progress is reported every 16 MCUs and at 100.
Result SaveAsJpeg(const Raster& raster, const JpegOptions& options, Sink& out, const ProgressFn& progress = {});

// Writes the file at `path` whole or not at all: nothing is created when the
// picture or options are refused, and an existing file survives any failure.
Result SaveAsJpeg(const Raster& raster, const JpegOptions& options, const std::string& path,
                  const ProgressFn& progress = {});

}  // namespace velmoran::codecs
