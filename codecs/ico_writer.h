#pragma once
// Icon writer: one 32 x 32 image at 24, 8 or 4 bits per pixel with its AND
// mask. With `transparent`, exactly white pixels (0xFFFFFF) are marked in the
// mask and their colour set to 0 so they show the background; every other
// pixel, near-white ones included, stays opaque with its own colour.
//
// The picture must be 32 x 32 pixels; anything else is refused before a byte
// is produced.

#include <array>
#include <cstdint>
#include <string>

#include "codecs/progress.h"
#include "codecs/raster.h"
#include "codecs/result.h"
#include "codecs/sink.h"

namespace velmoran::codecs {

struct IcoOptions {
    int depth = 24;           // 24, 8 or 4 bits per pixel
    bool transparent = true;  // white pixels become transparent
};

// Checks the picture and options without writing anything.
Result CheckIco(const Raster& raster, const IcoOptions& options);

// Writes the whole file into `out`. Progress is reported once, at 100.
Result SaveAsIco(const Raster& raster, const IcoOptions& options, Sink& out, const ProgressFn& progress = {});

// Writes the file at `path` whole or not at all: nothing is created when the
// picture or options are refused, and an existing file survives any failure.
Result SaveAsIco(const Raster& raster, const IcoOptions& options, const std::string& path,
                 const ProgressFn& progress = {});

namespace ico {

// The 32 x 32 transparency mask: 32 rows of 4 bytes, bottom row first, the
// left pixel of each byte in its most significant bit; a set bit is a
// transparent pixel. All zero unless `transparent`.
std::array<std::uint8_t, 128> AndMask(const Raster& raster, bool transparent);

}  // namespace ico

}  // namespace velmoran::codecs
