#pragma once
// Uncompressed BMP writer: BITMAPFILEHEADER, the capture's information block
// with its colour table, then the captured rows bottom-up.
//
// Depth 24, 8 (the 6x6x6 colour cube) or 4 (the 16 VGA colours). A picture of
// odd width loses its right-most column. Pictures from 2 x 1 pixels up to what
// the format's 32-bit file size holds are written; anything else is refused
// before a byte is produced.

#include <string>

#include "codecs/progress.h"
#include "codecs/raster.h"
#include "codecs/result.h"
#include "codecs/sink.h"

namespace velmoran::codecs {

struct BmpOptions {
    int depth = 24;  // 24, 8 or 4 bits per pixel
};

// Checks the picture and options without writing anything.
Result CheckBmp(const Raster& raster, const BmpOptions& options);

// Writes the whole file into `out`. Progress is reported once, at 100.
Result SaveAsBmp(const Raster& raster, const BmpOptions& options, Sink& out, const ProgressFn& progress = {});

// Writes the file at `path` whole or not at all: nothing is created when the
// picture or options are refused, and an existing file survives any failure.
Result SaveAsBmp(const Raster& raster, const BmpOptions& options, const std::string& path,
                 const ProgressFn& progress = {});

}  // namespace velmoran::codecs
