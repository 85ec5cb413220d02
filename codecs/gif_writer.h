#pragma once
// GIF89a writer: one image, a global colour table, LZW image data, no
// extension blocks and no transparency.
//
// Depth 8 gives 256 colours (the 6x6x6 colour cube, black after); depth 2
// gives 4 grey levels (0, 64, 128, 255) taken from the 16-colour capture. A
// picture of odd width loses its right-most column. Pictures from 2 x 1 up to
// 65535 x 65535 pixels are written; anything else is refused before a byte is
// produced.

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/progress.h"
#include "codecs/raster.h"
#include "codecs/result.h"
#include "codecs/sink.h"

namespace velmoran::codecs {

struct GifOptions {
    int depth = 8;  // 8: 256 colours, 2: 4 grey levels
};

// Checks the picture and options without writing anything.
Result CheckGif(const Raster& raster, const GifOptions& options);

// Writes the whole file into `out`. Progress is reported after every 400th
// pixel encoded and at 100.
Result SaveAsGif(const Raster& raster, const GifOptions& options, Sink& out, const ProgressFn& progress = {});

// Writes the file at `path` whole or not at all: nothing is created when the
// picture or options are refused, and an existing file survives any failure.
Result SaveAsGif(const Raster& raster, const GifOptions& options, const std::string& path,
                 const ProgressFn& progress = {});

namespace gif {

// The colour indices of one captured row of `width` pixels: for 256 colours
// the 8-bit capture's own indices, for 4 colours the 4-bit capture's indices
// turned into grey levels (black 0; maroon to teal 1; grey to aqua 2; white 3).
void MapPixelsToIndices(const std::uint8_t* capturedRow, int width, int colors, std::uint8_t* out);

}  // namespace gif

}  // namespace velmoran::codecs
