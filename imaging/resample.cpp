#include "imaging/resample.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/picture_memory.h"

namespace velmoran {
namespace {

// For each target position along one axis: the first source position it
// reads, how many it reads, and their weights (summing to 1).
struct AxisTaps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;  // into `weights`
    std::vector<float> weights;
};

void addAreaTaps(AxisTaps& taps, int source, double scale, int at) {
    double from = at * scale, to = from + scale;
    int i0 = static_cast<int>(std::floor(from));
    int i1 = std::min(source, static_cast<int>(std::ceil(to)));
    taps.first.push_back(i0);
    taps.count.push_back(i1 - i0);
    for (int i = i0; i < i1; ++i)
        taps.weights.push_back(static_cast<float>((std::min(to, i + 1.0) - std::max(from, double(i))) / scale));
}

void addBilinearTaps(AxisTaps& taps, int source, double scale, int at) {
    double centre = std::clamp((at + 0.5) * scale - 0.5, 0.0, double(source - 1));
    int i0 = static_cast<int>(std::floor(centre));
    float f = static_cast<float>(centre - i0);
    taps.first.push_back(i0);
    if (i0 + 1 < source && f > 0) {
        taps.count.push_back(2);
        taps.weights.push_back(1 - f);
        taps.weights.push_back(f);
    } else {
        taps.count.push_back(1);
        taps.weights.push_back(1);
    }
}

AxisTaps tapsFor(int source, int target) {
    AxisTaps taps;
    double scale = double(source) / target;
    for (int at = 0; at < target; ++at) {
        taps.offset.push_back(static_cast<int>(taps.weights.size()));
        if (scale > 1) addAreaTaps(taps, source, scale, at);
        else addBilinearTaps(taps, source, scale, at);
    }
    return taps;
}

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// Rows first: the weighted source rows of one target row are summed into
// `sum`, which is then narrowed along the row. With `Alpha` the fourth byte
// is averaged like the others (the pixels are premultiplied, so colour is
// weighted by coverage); without it the target is opaque.
constexpr int kRowsPerProgress = 64;

template <bool Alpha>
void stretch(const QImage& source, QImage& target, const ResampleProgress& progress) {
    const int sw = source.width(), tw = target.width();
    AxisTaps across = tapsFor(sw, tw);
    AxisTaps down = tapsFor(source.height(), target.height());
    std::vector<float> sum(std::size_t(sw) * 4);
    for (int y = 0; y < target.height(); ++y) {
        if (progress && y % kRowsPerProgress == 0) progress(y, target.height());
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int k = 0; k < down.count[y]; ++k) {
            const std::uint8_t* row = source.constScanLine(down.first[y] + k);
            const float w = down.weights[down.offset[y] + k];
            for (int i = 0; i < sw * 4; ++i) sum[i] += w * row[i];
        }
        auto* out = target.scanLine(y);
        for (int x = 0; x < tw; ++x) {
            float b = 0, g = 0, r = 0, a = 0;
            const float* s = sum.data() + std::size_t(across.first[x]) * 4;
            const float* w = across.weights.data() + across.offset[x];
            for (int k = 0; k < across.count[x]; ++k, s += 4) {
                b += w[k] * s[0];
                g += w[k] * s[1];
                r += w[k] * s[2];
                if constexpr (Alpha) a += w[k] * s[3];
            }
            out[4 * x] = toByte(b);
            out[4 * x + 1] = toByte(g);
            out[4 * x + 2] = toByte(r);
            if constexpr (Alpha) {
                // Rounding may leave a colour a hair above its coverage; premultiplied needs c <= a.
                const std::uint8_t alpha = toByte(a);
                out[4 * x + 3] = alpha;
                for (int c = 0; c < 3; ++c) out[4 * x + c] = std::min(out[4 * x + c], alpha);
            } else {
                out[4 * x + 3] = 0xFF;
            }
        }
    }
}

// `source` stretched into `target` (of the wanted size and the source's format).
template <bool Alpha>
void stretchOrCopy(const QImage& source, QImage& target, const ResampleProgress& progress = {}) {
    if (source.size() == target.size()) {
        for (int y = 0; y < target.height(); ++y)
            std::copy_n(source.constScanLine(y), std::size_t(target.width()) * 4, target.scanLine(y));
        return;
    }
    stretch<Alpha>(source, target, progress);
}

// Into `target` with transparency: premultiplied ARGB32 at `size`.
bool resampleWithAlpha(const QImage& source, QSize size, QImage& target, const ResampleProgress& progress) {
    const QImage premultiplied = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (premultiplied.isNull()) return false;
    if (target.size() != size || target.format() != QImage::Format_ARGB32_Premultiplied) {
        target = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (target.isNull()) return false;
    }
    stretchOrCopy<true>(premultiplied, target, progress);
    return true;
}

}  // namespace

QImage opaqueRgb32(const QImage& image) {
    if (image.format() == QImage::Format_RGB32 || image.isNull()) return image;
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    if (out.isNull()) return out;
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    return out;
}

bool resampleInto(const QImage& source, QSize size, QImage& target, bool keepAlpha,
                  const ResampleProgress& progress) {
    if (size.isEmpty() || source.isNull()) return false;
    if (keepAlpha && source.hasAlphaChannel()) return resampleWithAlpha(source, size, target, progress);
    QImage opaque = opaqueRgb32(source);
    if (opaque.isNull()) return false;
    if (target.size() != size || target.format() != QImage::Format_RGB32) {
        target = newRgb32Picture(size);
        if (target.isNull()) return false;
    }
    stretchOrCopy<false>(opaque, target, progress);
    return true;
}

QImage resample(const QImage& source, QSize size, bool keepAlpha) {
    QImage out;
    if (!resampleInto(source, size, out, keepAlpha)) return {};
    return out;
}

}  // namespace velmoran
