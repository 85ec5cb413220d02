#include "score/linear_picture.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmoran::score {
namespace {

// The sRGB transfer curve undone, for each 8-bit value.
const std::array<float, 256>& srgbToLinear() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double v = i / 255.0;
            t[i] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

}  // namespace

ScaleSource ScaleSource::of(const codecs::Raster& raster) {
    return ScaleSource{&raster, nullptr, raster.width, raster.height};
}

ScaleSource ScaleSource::of(const LinearPicture& linear) {
    return ScaleSource{nullptr, &linear, linear.width, linear.height};
}

void ScaleSource::row(int y, float* r, float* g, float* b) const {
    if (linear) {
        const std::size_t start = static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            r[x] = linear->r[start + x];
            g[x] = linear->g[start + x];
            b[x] = linear->b[start + x];
        }
        return;
    }
    const auto& table = srgbToLinear();
    const std::uint32_t* pixels = raster->row(y);
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = pixels[x];
        r[x] = table[(p >> 16) & 0xff];
        g[x] = table[(p >> 8) & 0xff];
        b[x] = table[p & 0xff];
    }
}

LinearPicture halve(const ScaleSource& source) {
    LinearPicture out;
    out.width = (source.width + 1) / 2;
    out.height = (source.height + 1) / 2;
    const std::size_t size = static_cast<std::size_t>(out.width) * out.height;
    out.r.resize(size);
    out.g.resize(size);
    out.b.resize(size);
    const int w = source.width;
    std::vector<float> rows(6 * static_cast<std::size_t>(w));
    float* top[3] = {rows.data(), rows.data() + w, rows.data() + 2 * w};
    float* bottom[3] = {rows.data() + 3 * w, rows.data() + 4 * w, rows.data() + 5 * w};
    float* planes[3] = {out.r.data(), out.g.data(), out.b.data()};
    for (int oy = 0; oy < out.height; ++oy) {
        const int y0 = 2 * oy;
        const int y1 = std::min(y0 + 1, source.height - 1);
        source.row(y0, top[0], top[1], top[2]);
        source.row(y1, bottom[0], bottom[1], bottom[2]);
        for (int c = 0; c < 3; ++c) {
            float* dst = planes[c] + static_cast<std::size_t>(oy) * out.width;
            for (int ox = 0; ox < out.width; ++ox) {
                const int x0 = 2 * ox;
                const int x1 = std::min(x0 + 1, w - 1);
                dst[ox] = 0.25f * (top[c][x0] + top[c][x1] + bottom[c][x0] + bottom[c][x1]);
            }
        }
    }
    return out;
}

}  // namespace velmoran::score
