#include "codecs/jpeg_transform.h"

#include <algorithm>
#include <cmath>

namespace velmoran::codecs {

namespace {

int clampSample(double v) { return std::clamp(static_cast<int>(std::floor(v)), -128, 127); }

std::int16_t roundToInt16(double v) { return static_cast<std::int16_t>(std::nearbyint(v)); }

int channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

}  // namespace

JpegGeometry jpegGeometry(int pictureWidth, int pictureHeight, bool grey) {
    JpegGeometry g;
    g.width = pictureWidth & ~1;
    g.height = pictureHeight;
    g.grey = grey;
    g.mcuSize = grey ? 8 : 16;
    g.mcusPerRow = (g.width + g.mcuSize - 1) / g.mcuSize;
    g.mcuRows = (g.height + g.mcuSize - 1) / g.mcuSize;
    return g;
}

int lumaOf(std::uint32_t rgb) {
    double r = channel(rgb, 16), gr = channel(rgb, 8), b = channel(rgb, 0);
    return std::clamp(static_cast<int>(std::floor((r * 0.299 + gr * 0.587) + b * 0.114)) - 128, -128, 127);
}

int cbOf(std::uint32_t rgb) {
    double r = channel(rgb, 16), gr = channel(rgb, 8), b = channel(rgb, 0);
    return clampSample(((r * -0.1687) - (gr * 0.3313)) + b * 0.5);
}

int crOf(std::uint32_t rgb) {
    double r = channel(rgb, 16), gr = channel(rgb, 8), b = channel(rgb, 0);
    return clampSample(((r * 0.5) - (gr * 0.4187)) - b * 0.0813);
}

void ReadMcu(const Raster& raster, const JpegGeometry& g, std::int64_t mcu, McuSamples& out) {
    const int n = g.mcuSize;
    const int x0 = static_cast<int>(mcu % g.mcusPerRow) * n;
    const int y0 = static_cast<int>(mcu / g.mcusPerRow) * n;
    std::array<std::int16_t, 256> visited{};
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            int x = x0 + i, y = y0 + j;
            std::uint32_t rgb = (x < g.width && y < g.height) ? raster.row(y)[x] : 0;
            visited[j * n + i] = static_cast<std::int16_t>(lumaOf(rgb));
            if (!g.grey && i % 2 == 0 && j % 2 == 0) {
                out.cb[(j / 2) * 8 + i / 2] = static_cast<std::int16_t>(cbOf(rgb));
                out.cr[(j / 2) * 8 + i / 2] = static_cast<std::int16_t>(crOf(rgb));
            }
        }
    }
    if (g.grey) {
        std::copy_n(visited.begin(), 64, out.y.begin());
        return;
    }
    // Four 8 x 8 blocks: top-left, top-right, bottom-left, bottom-right.
    for (int b = 0; b < 4; ++b) {
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                out.y[64 * b + 8 * r + c] = visited[(8 * (b / 2) + r) * 16 + 8 * (b % 2) + c];
            }
        }
    }
}

void transformPass(std::int16_t d[8], std::ptrdiff_t step) {
    int d0 = d[0], d1 = d[step], d2 = d[2 * step], d3 = d[3 * step];
    int d4 = d[4 * step], d5 = d[5 * step], d6 = d[6 * step], d7 = d[7 * step];
    int tmp0 = d0 + d7, tmp7 = d0 - d7, tmp1 = d1 + d6, tmp6 = d1 - d6;
    int tmp2 = d2 + d5, tmp5 = d2 - d5, tmp3 = d3 + d4, tmp4 = d3 - d4;

    // Even part.
    int tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    int out0 = tmp10 + tmp11, out4 = tmp10 - tmp11;
    double z1 = (tmp12 + tmp13) * 0.707106781;  // c4
    double out2 = tmp13 + z1, out6 = tmp13 - z1;

    // Odd part; z13 alone is held in single precision.
    int otmp10 = tmp4 + tmp5, otmp11 = tmp5 + tmp6, otmp12 = tmp6 + tmp7;
    double z5 = (otmp10 - otmp12) * 0.382683433;  // c6
    double z2 = 0.5411961 * otmp10 + z5;          // c2 - c6
    double z4 = 1.306562965 * otmp12 + z5;        // c2 + c6
    double z3 = otmp11 * 0.707106781;             // c4
    double z11 = tmp7 + z3;
    float z13 = static_cast<float>(tmp7 - z3);
    double out5 = z13 + z2, out3 = z13 - z2, out1 = z11 + z4, out7 = z11 - z4;

    d[0] = static_cast<std::int16_t>(out0);
    d[step] = roundToInt16(out1);
    d[2 * step] = roundToInt16(out2);
    d[3 * step] = roundToInt16(out3);
    d[4 * step] = static_cast<std::int16_t>(out4);
    d[5 * step] = roundToInt16(out5);
    d[6 * step] = roundToInt16(out6);
    d[7 * step] = roundToInt16(out7);
}

void TransformBlock(const McuSamples& samples, int block, const QuantTables& tables,
                    std::int16_t coefficients[64]) {
    std::int16_t d[64];
    const std::int16_t* src = block < 4 ? samples.y.data() + 64 * block : block == 4 ? samples.cb.data()
                                                                                    : samples.cr.data();
    std::copy_n(src, 64, d);
    for (int r = 0; r < 8; ++r) transformPass(d + 8 * r, 1);
    for (int c = 0; c < 8; ++c) transformPass(d + c, 8);
    const auto& divisors = block < 4 ? tables.lumDivisors : tables.chromDivisors;
    for (int k = 0; k < 64; ++k) {
        double product = double(d[k]) * double(divisors[k]);  // exact: 16 x 24 bits
        coefficients[ZigZagIndex[k]] = roundToInt16(product);
    }
}

}  // namespace velmoran::codecs
