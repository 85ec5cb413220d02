#include "imaging/shrink_on_load.h"

#include <cstdint>
#include <vector>

namespace velmoran {
namespace {

// Averages blocks of 4-channel pixels whose channels are of type T.
template <typename T>
void averageBlocks(const QImage& in, QImage& out, int factor) {
    const int w = in.width(), h = in.height();
    std::vector<std::uint64_t> sums(std::size_t(out.width()) * 4);
    for (int oy = 0; oy < out.height(); ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        const int y0 = oy * factor, y1 = std::min(h, y0 + factor);
        for (int y = y0; y < y1; ++y) {
            const T* row = reinterpret_cast<const T*>(in.constScanLine(y));
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) sums[std::size_t(x / factor) * 4 + c] += row[x * 4 + c];
        }
        T* dst = reinterpret_cast<T*>(out.scanLine(oy));
        for (int ox = 0; ox < out.width(); ++ox) {
            const int x0 = ox * factor, x1 = std::min(w, x0 + factor);
            const std::uint64_t count = std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
            for (int c = 0; c < 4; ++c) dst[ox * 4 + c] = T((sums[std::size_t(ox) * 4 + c] + count / 2) / count);
        }
    }
}

// The format blocks are averaged in, and the one the result goes back to.
struct Working {
    QImage::Format averaged;
    QImage::Format result;
};

Working workingFormats(QImage::Format f) {
    switch (f) {
    case QImage::Format_RGB32:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_ARGB32_Premultiplied: return {f, f};
    // Cmyk bytes travel in RGBA8888; they are not weighed by an alpha.
    case QImage::Format_RGBA8888: return {f, f};
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied: return {f, f};
    case QImage::Format_RGBA64:
    case QImage::Format_Grayscale16: return {QImage::Format_RGBA64_Premultiplied, QImage::Format_RGBA64};
    default: return {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32};
    }
}

bool sixteenBit(QImage::Format f) {
    return f == QImage::Format_RGBX64 || f == QImage::Format_RGBA64 || f == QImage::Format_RGBA64_Premultiplied;
}

}  // namespace

int coverFactor(QSize stored, QSize wanted) {
    if (wanted.isEmpty() || stored.isEmpty()) return 1;
    return std::max(1, std::min(stored.width() / wanted.width(), stored.height() / wanted.height()));
}

QImage shrinkByFactor(const QImage& pixels, int factor) {
    if (factor <= 1 || pixels.isNull()) return pixels;
    const Working formats = workingFormats(pixels.format());
    const QImage in = pixels.format() == formats.averaged ? pixels : pixels.convertToFormat(formats.averaged);
    if (in.isNull()) return {};
    QImage out((in.width() + factor - 1) / factor, (in.height() + factor - 1) / factor, formats.averaged);
    if (out.isNull()) return {};
    if (sixteenBit(formats.averaged)) averageBlocks<std::uint16_t>(in, out, factor);
    else averageBlocks<std::uint8_t>(in, out, factor);
    return formats.result == formats.averaged ? out : out.convertToFormat(formats.result);
}

}  // namespace velmoran
