#pragma once
// First half of the JPEG writer, one MCU at a time: colour conversion of the
// even-width 24-bit capture, the scaled forward DCT and quantisation. These
// are the plain forms; jpeg_fast.h holds the vectorised strip pipeline that
// the writer runs and that must give the same numbers.

#include <array>
#include <cstdint>

#include "codecs/jpeg_tables.h"
#include "codecs/raster.h"

namespace velmoran::codecs {

struct JpegGeometry {
    int width = 0;   // the capture's width: the picture's, less one when odd
    int height = 0;
    bool grey = false;
    int mcuSize = 16;  // 16 for 4:2:0 colour, 8 for greyscale
    int mcusPerRow = 0;
    int mcuRows = 0;
    std::int64_t mcuCount() const { return std::int64_t(mcusPerRow) * mcuRows; }
};

// Geometry of a picture of the given size (no checks: see CheckJpeg).
JpegGeometry jpegGeometry(int pictureWidth, int pictureHeight, bool grey);

// Level-shifted samples of one MCU, each -128..127.
struct McuSamples {
    std::array<std::int16_t, 256> y{};  // colour: four 8 x 8 blocks (TL, TR, BL, BR); grey: the first 64
    std::array<std::int16_t, 64> cb{};
    std::array<std::int16_t, 64> cr{};
};

// Colour conversion of one pixel, in double precision in this order, floored.
int lumaOf(std::uint32_t rgb);
int cbOf(std::uint32_t rgb);
int crOf(std::uint32_t rgb);

// Reads MCU `mcu` (raster order) of the picture; outside it counts as black.
void ReadMcu(const Raster& raster, const JpegGeometry& g, std::int64_t mcu, McuSamples& out);

// Quantised coefficients of one block in zigzag order: blocks 0..3 are
// luminance, 4 is Cb and 5 is Cr.
void TransformBlock(const McuSamples& samples, int block, const QuantTables& tables,
                    std::int16_t coefficients[64]);

// One pass of the transform over eight values, each output rounded half to
// even to a 16-bit integer (exposed for the vectorised form's tests).
void transformPass(std::int16_t d[8], std::ptrdiff_t step);

}  // namespace velmoran::codecs
