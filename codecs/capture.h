#pragma once
// Device-independent capture of a raster at 24, 8 or 4 bits per pixel: the one
// form every writer here starts from. Rows are stored bottom row first, each
// padded with zero bytes to a multiple of 4, described by a DIB information
// block (BITMAPINFOHEADER plus RGBQUAD colour table).
//
// Fixed choices so every file is reproducible: the right-most column of an
// odd-width raster is dropped (the captured width is always even); 8- and
// 4-bit pixels take the palette entry at the smallest squared RGB distance,
// ties to the lowest index (so black is index 0).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/raster.h"

namespace velmoran::codecs {

class Sink;

struct RgbQuad {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
};

struct BitmapInfoHeader {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;  // positive: rows bottom-up
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;  // uncompressed
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

struct BitmapInfo24 {
    BitmapInfoHeader header;  // no colour table
};

struct BitmapInfo8 {
    BitmapInfoHeader header;
    std::array<RgbQuad, 256> colors{};  // 6x6x6 cube in entries 0..215, black after
};

struct BitmapInfo4 {
    BitmapInfoHeader header;
    std::array<RgbQuad, 16> colors{};  // the 16 standard VGA colours
};

struct CapturedBitmap {
    int width = 0;   // captured width W: the raster's width, made even
    int height = 0;  // captured height H
    int depth = 0;   // bits per pixel: 24, 8 or 4 (0 when nothing was captured)

    std::size_t RowSize = 0;          // bytes per row, a multiple of 4
    std::size_t ImageSize = 0;        // height * RowSize
    std::vector<std::uint8_t> Bits;   // ImageSize bytes, bottom row first

    // Only the block of `depth` is filled by a capture; the others stay zero.
    BitmapInfo24 Info24;
    BitmapInfo8 Info8;
    BitmapInfo4 Info4;

    // Picture row y, 0 = top.
    const std::uint8_t* row(int y) const { return Bits.data() + std::size_t(height - 1 - y) * RowSize; }
    std::uint8_t* row(int y) { return Bits.data() + std::size_t(height - 1 - y) * RowSize; }

    // The information header of the captured depth.
    const BitmapInfoHeader& header() const;
    BitmapInfoHeader& header();
};

// 24 stays 24, 8 stays 8, anything else (4, 2, ...) captures at 4.
int captureDepth(int bitsPerPixel);
// The raster width made even by dropping the right-most column.
inline int capturedWidth(int rasterWidth) { return rasterWidth & ~1; }
// Bytes of one row of `width` pixels at `depth` bits, padded to a multiple of 4.
std::size_t captureRowSize(int width, int depth);

// Copies `raster` into a new capture. A raster under 2 x 1 pixels gives an
// empty capture (ImageSize 0); writers refuse such pictures before capturing.
// Throws std::bad_alloc when the pixel bytes do not fit in memory.
CapturedBitmap CaptureBitmap(const Raster& raster, int bitsPerPixel);

// A capture without its pixel bytes (`Bits` stays empty): sizes, information
// block and colour table. Writers that stream rows start from this.
CapturedBitmap describeCapture(const Raster& raster, int bitsPerPixel);

// Captures picture row y (0 = top) of `raster` at `depth` (24, 8 or 4) into
// `out`: the RowSize bytes a full capture holds for that row, filler included.
void captureRow(const Raster& raster, int depth, int y, std::uint8_t* out);

// The fixed colour tables and nearest-colour rules of 8- and 4-bit captures.
const std::array<RgbQuad, 256>& cubeColorTable();
const std::array<RgbQuad, 16>& vgaColorTable();
std::uint8_t nearestCubeIndex(std::uint32_t rgb);
std::uint8_t nearestVgaIndex(std::uint32_t rgb);

// Serialises an information header (40 bytes, little-endian) and a colour table.
void writeInfoHeader(Sink& sink, const BitmapInfoHeader& header);
void writeColorTable(Sink& sink, const RgbQuad* colors, std::size_t count);

}  // namespace velmoran::codecs
