#include "codecs/capture.h"

#include <cstring>

#include "codecs/sink.h"

namespace velmoran::codecs {

namespace {

constexpr std::uint8_t kVga[16][3] = {  // red, green, blue
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128},   {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255},
};

std::array<RgbQuad, 256> makeCube() {
    std::array<RgbQuad, 256> table{};
    int n = 0;
    for (int b = 0; b <= 255; b += 51)
        for (int g = 0; g <= 255; g += 51)
            for (int r = 0; r <= 255; r += 51) table[n++] = {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), 0};
    return table;
}

std::array<RgbQuad, 16> makeVga() {
    std::array<RgbQuad, 16> table{};
    for (int i = 0; i < 16; ++i) table[i] = {kVga[i][2], kVga[i][1], kVga[i][0], 0};
    return table;
}

// The cube's squared distance is a sum over channels, so the nearest entry is
// the nearest level of each channel on its own (integers never tie: the
// midpoints between levels end in .5). Entry 0 beats the black entries 216..255.
struct CubeLevels {
    std::uint8_t red[256], green[256], blue[256];
    CubeLevels() {
        for (int v = 0; v < 256; ++v) {
            int level = (v + 25) / 51;  // 0..25 -> 0, 26..76 -> 1, ...
            red[v] = std::uint8_t(level);
            green[v] = std::uint8_t(level * 6);
            blue[v] = std::uint8_t(level * 36);
        }
    }
};

const CubeLevels& cubeLevels() {
    static const CubeLevels levels;
    return levels;
}

inline std::uint8_t cubeIndex(const CubeLevels& q, std::uint32_t p) {
    return std::uint8_t(q.red[(p >> 16) & 0xFF] + q.green[(p >> 8) & 0xFF] + q.blue[p & 0xFF]);
}

// The 16 colours are two small cubes and one grey: the dark cube {0, 128}^3
// (indices 0..7, red bit 1, green bit 2, blue bit 4), the bright cube
// {0, 255}^3 (black 0, then 9..15 by the same bits) and silver (8). Within a
// cube the nearest corner is the nearest level per channel, a tie taking 0
// (the lower index); the nearest of the three winners is the nearest of all
// 16, a tie taking the lower index.
struct VgaChannels {
    std::uint16_t darkDistance[256], brightDistance[256], silverDistance[256];
    std::uint8_t darkBit[256], brightBit[256];
    VgaChannels() {
        for (int v = 0; v < 256; ++v) {
            const int low = v * v, mid = (v - 128) * (v - 128), high = (v - 255) * (v - 255);
            darkBit[v] = mid < low;
            darkDistance[v] = std::uint16_t(mid < low ? mid : low);
            brightBit[v] = high < low;
            brightDistance[v] = std::uint16_t(high < low ? high : low);
            silverDistance[v] = std::uint16_t((v - 192) * (v - 192));
        }
    }
};

const VgaChannels& vgaChannels() {
    static const VgaChannels channels;
    return channels;
}

inline std::uint8_t vgaIndex(const VgaChannels& t, std::uint32_t p) {
    const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    const unsigned darkBits = t.darkBit[r] | t.darkBit[g] << 1 | t.darkBit[b] << 2;
    const unsigned brightBits = t.brightBit[r] | t.brightBit[g] << 1 | t.brightBit[b] << 2;
    const unsigned dark = darkBits, bright = brightBits ? 8 + brightBits : 0;
    const unsigned darkD = t.darkDistance[r] + t.darkDistance[g] + t.darkDistance[b];
    const unsigned brightD = t.brightDistance[r] + t.brightDistance[g] + t.brightDistance[b];
    const unsigned silverD = t.silverDistance[r] + t.silverDistance[g] + t.silverDistance[b];
    unsigned best = dark, bestD = darkD;
    if (brightD < bestD || (brightD == bestD && bright < best)) best = bright, bestD = brightD;
    if (silverD < bestD || (silverD == bestD && 8 < best)) best = 8;
    return std::uint8_t(best);
}

void captureRow24(const std::uint32_t* src, int width, std::uint8_t* dst) {
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = src[x];
        dst[3 * x] = std::uint8_t(p);
        dst[3 * x + 1] = std::uint8_t(p >> 8);
        dst[3 * x + 2] = std::uint8_t(p >> 16);
    }
}

void captureRow8(const std::uint32_t* src, int width, std::uint8_t* dst) {
    const CubeLevels& q = cubeLevels();
    for (int x = 0; x < width; ++x) dst[x] = cubeIndex(q, src[x]);
}

void captureRow4(const std::uint32_t* src, int width, std::uint8_t* dst) {
    const VgaChannels& t = vgaChannels();
    for (int x = 0; x < width; x += 2) dst[x / 2] = std::uint8_t(vgaIndex(t, src[x]) << 4 | vgaIndex(t, src[x + 1]));
}

std::size_t pixelBytes(int width, int depth) {
    return depth == 24 ? std::size_t(width) * 3 : depth == 8 ? std::size_t(width) : std::size_t(width) / 2;
}

}  // namespace

const BitmapInfoHeader& CapturedBitmap::header() const {
    return depth == 8 ? Info8.header : depth == 4 ? Info4.header : Info24.header;
}

BitmapInfoHeader& CapturedBitmap::header() {
    return depth == 8 ? Info8.header : depth == 4 ? Info4.header : Info24.header;
}

int captureDepth(int bitsPerPixel) { return bitsPerPixel == 24 ? 24 : bitsPerPixel == 8 ? 8 : 4; }

std::size_t captureRowSize(int width, int depth) { return (pixelBytes(width, depth) + 3) & ~std::size_t(3); }

const std::array<RgbQuad, 256>& cubeColorTable() {
    static const std::array<RgbQuad, 256> table = makeCube();
    return table;
}

const std::array<RgbQuad, 16>& vgaColorTable() {
    static const std::array<RgbQuad, 16> table = makeVga();
    return table;
}

std::uint8_t nearestCubeIndex(std::uint32_t rgb) { return cubeIndex(cubeLevels(), rgb); }

std::uint8_t nearestVgaIndex(std::uint32_t rgb) { return vgaIndex(vgaChannels(), rgb); }

CapturedBitmap describeCapture(const Raster& raster, int bitsPerPixel) {
    CapturedBitmap c;
    c.depth = captureDepth(bitsPerPixel);
    c.width = capturedWidth(raster.width);
    c.height = raster.height;
    if (c.width < 2 || c.height < 1 || !raster.hasPixels()) {
        c.width = c.height = 0;
        return c;
    }
    c.RowSize = captureRowSize(c.width, c.depth);
    c.ImageSize = c.RowSize * std::size_t(c.height);

    BitmapInfoHeader& h = c.header();
    h.biWidth = c.width;
    h.biHeight = c.height;
    h.biBitCount = std::uint16_t(c.depth);
    h.biSizeImage = std::uint32_t(c.ImageSize);  // writers refuse what does not fit
    if (c.depth == 8) c.Info8.colors = cubeColorTable();
    if (c.depth == 4) c.Info4.colors = vgaColorTable();
    return c;
}

void captureRow(const Raster& raster, int depth, int y, std::uint8_t* out) {
    const int width = capturedWidth(raster.width);
    const std::uint32_t* src = raster.row(y);
    if (depth == 24) captureRow24(src, width, out);
    else if (depth == 8) captureRow8(src, width, out);
    else captureRow4(src, width, out);
    const std::size_t used = pixelBytes(width, depth);
    std::memset(out + used, 0, captureRowSize(width, depth) - used);  // filler
}

CapturedBitmap CaptureBitmap(const Raster& raster, int bitsPerPixel) {
    CapturedBitmap c = describeCapture(raster, bitsPerPixel);
    c.Bits.resize(c.ImageSize);
    for (int y = 0; y < c.height; ++y) captureRow(raster, c.depth, y, c.row(y));
    return c;
}

void writeInfoHeader(Sink& sink, const BitmapInfoHeader& h) {
    sink.writeU32le(h.biSize);
    sink.writeU32le(std::uint32_t(h.biWidth));
    sink.writeU32le(std::uint32_t(h.biHeight));
    sink.writeU16le(h.biPlanes);
    sink.writeU16le(h.biBitCount);
    sink.writeU32le(h.biCompression);
    sink.writeU32le(h.biSizeImage);
    sink.writeU32le(std::uint32_t(h.biXPelsPerMeter));
    sink.writeU32le(std::uint32_t(h.biYPelsPerMeter));
    sink.writeU32le(h.biClrUsed);
    sink.writeU32le(h.biClrImportant);
}

void writeColorTable(Sink& sink, const RgbQuad* colors, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t entry[4] = {colors[i].blue, colors[i].green, colors[i].red, colors[i].reserved};
        sink.write(entry, 4);
    }
}

}  // namespace velmoran::codecs
