#include "codecs/capture.h"

#include "codecs/sink.h"

namespace velmoran::codecs {

namespace {

constexpr std::uint8_t kVga[16][3] = {  // red, green, blue
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},  {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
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

void captureRows24(const Raster& raster, CapturedBitmap& c) {
    for (int y = 0; y < c.height; ++y) {
        const std::uint32_t* src = raster.row(y);
        std::uint8_t* dst = c.row(y);
        for (int x = 0; x < c.width; ++x) {
            std::uint32_t p = src[x];
            dst[0] = std::uint8_t(p);
            dst[1] = std::uint8_t(p >> 8);
            dst[2] = std::uint8_t(p >> 16);
            dst += 3;
        }
    }
}

void captureRows8(const Raster& raster, CapturedBitmap& c) {
    const CubeLevels& q = cubeLevels();
    for (int y = 0; y < c.height; ++y) {
        const std::uint32_t* src = raster.row(y);
        std::uint8_t* dst = c.row(y);
        for (int x = 0; x < c.width; ++x) dst[x] = cubeIndex(q, src[x]);
    }
}

void captureRows4(const Raster& raster, CapturedBitmap& c) {
    // Neighbouring pixels often repeat: remember the last colour looked up.
    std::uint32_t lastColor = 0;
    std::uint8_t lastIndex = 0;
    auto index = [&](std::uint32_t p) {
        p &= 0xFFFFFF;
        if (p != lastColor) {
            lastColor = p;
            lastIndex = nearestVgaIndex(p);
        }
        return lastIndex;
    };
    for (int y = 0; y < c.height; ++y) {
        const std::uint32_t* src = raster.row(y);
        std::uint8_t* dst = c.row(y);
        for (int x = 0; x < c.width; x += 2) dst[x / 2] = std::uint8_t(index(src[x]) << 4 | index(src[x + 1]));
    }
}

}  // namespace

const BitmapInfoHeader& CapturedBitmap::header() const {
    return depth == 8 ? Info8.header : depth == 4 ? Info4.header : Info24.header;
}

BitmapInfoHeader& CapturedBitmap::header() {
    return depth == 8 ? Info8.header : depth == 4 ? Info4.header : Info24.header;
}

int captureDepth(int bitsPerPixel) { return bitsPerPixel == 24 ? 24 : bitsPerPixel == 8 ? 8 : 4; }

std::size_t captureRowSize(int width, int depth) {
    std::size_t bytes = depth == 24 ? std::size_t(width) * 3 : depth == 8 ? std::size_t(width) : std::size_t(width) / 2;
    return (bytes + 3) & ~std::size_t(3);
}

const std::array<RgbQuad, 256>& cubeColorTable() {
    static const std::array<RgbQuad, 256> table = makeCube();
    return table;
}

const std::array<RgbQuad, 16>& vgaColorTable() {
    static const std::array<RgbQuad, 16> table = makeVga();
    return table;
}

std::uint8_t nearestCubeIndex(std::uint32_t rgb) { return cubeIndex(cubeLevels(), rgb); }

std::uint8_t nearestVgaIndex(std::uint32_t rgb) {
    int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        int dr = r - kVga[i][0], dg = g - kVga[i][1], db = b - kVga[i][2];
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {  // strict: ties keep the lower index
            bestDistance = d;
            best = i;
        }
    }
    return std::uint8_t(best);
}

CapturedBitmap CaptureBitmap(const Raster& raster, int bitsPerPixel) {
    CapturedBitmap c;
    c.depth = captureDepth(bitsPerPixel);
    c.width = capturedWidth(raster.width);
    c.height = raster.height;
    if (c.width < 2 || c.height < 1 || !raster.pixels) {
        c.width = c.height = 0;
        return c;
    }
    c.RowSize = captureRowSize(c.width, c.depth);
    c.ImageSize = c.RowSize * std::size_t(c.height);
    c.Bits.assign(c.ImageSize, 0);

    BitmapInfoHeader& h = c.header();
    h.biWidth = c.width;
    h.biHeight = c.height;
    h.biBitCount = std::uint16_t(c.depth);
    h.biSizeImage = std::uint32_t(c.ImageSize);  // writers refuse what does not fit

    if (c.depth == 24) {
        captureRows24(raster, c);
    } else if (c.depth == 8) {
        c.Info8.colors = cubeColorTable();
        captureRows8(raster, c);
    } else {
        c.Info4.colors = vgaColorTable();
        captureRows4(raster, c);
    }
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
