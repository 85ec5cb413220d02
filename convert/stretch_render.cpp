#include "convert/stretch_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace velmoran::convert {

namespace {

constexpr std::uint32_t kOne = 65536;  // the weights of one drawn pixel add up to this

// For each drawn index of one axis, the source pixels it is made of and
// their weights.
struct AxisTaps {
    std::vector<int> first;             // per drawn index: its first entry in pixel/weight
    std::vector<int> count;
    std::vector<int> pixel;
    std::vector<std::uint32_t> weight;
    bool single = true;                 // every drawn index is exactly one source pixel
};

// Drawn indices [i0, i1) of an axis of `drawn` pixels showing source
// coordinates [from, from + length); source pixels are taken from [lo, hi).
AxisTaps axisTaps(double from, double length, int drawn, int lo, int hi, int i0, int i1) {
    AxisTaps t;
    const double step = length / drawn;
    t.first.reserve(std::size_t(i1 - i0));
    t.count.reserve(std::size_t(i1 - i0));
    auto clampPixel = [&](double p) { return std::clamp(static_cast<int>(p), lo, hi - 1); };
    for (int i = i0; i < i1; ++i) {
        const double a = from + i * step, b = a + step;
        t.first.push_back(static_cast<int>(t.pixel.size()));
        if (step <= 1.0) {
            // Bilinear between the two source pixels around the drawn pixel's centre.
            const double c = (a + b) / 2 - 0.5;
            const double x0 = std::floor(c);
            const auto w1 = static_cast<std::uint32_t>(std::lround((c - x0) * kOne));
            const int p0 = clampPixel(x0), p1 = clampPixel(x0 + 1);
            if (p0 == p1 || w1 == 0 || w1 == kOne) {
                t.pixel.push_back(w1 == kOne ? p1 : p0);
                t.weight.push_back(kOne);
            } else {
                t.pixel.insert(t.pixel.end(), {p0, p1});
                t.weight.insert(t.weight.end(), {kOne - w1, w1});
            }
        } else {
            // The average of the source pixels whose centres lie in [a, b).
            int p0 = static_cast<int>(std::ceil(a - 0.5)), p1 = static_cast<int>(std::ceil(b - 0.5)) - 1;
            p0 = std::max(p0, lo);
            p1 = std::min(p1, hi - 1);
            if (p1 < p0) p0 = p1 = clampPixel(std::floor((a + b) / 2));
            const auto n = static_cast<std::uint32_t>(p1 - p0 + 1);
            const std::uint32_t w = kOne / n;
            for (int p = p0; p <= p1; ++p) {
                t.pixel.push_back(p);
                t.weight.push_back(p == p0 ? kOne - w * (n - 1) : w);
            }
        }
        t.count.push_back(static_cast<int>(t.pixel.size()) - t.first.back());
        if (t.count.back() != 1) t.single = false;
    }
    return t;
}

inline std::uint32_t channelSum(const QRgb* row, const AxisTaps& x, int i, int shift) {
    std::uint32_t sum = 0;
    const int f = x.first[i], n = x.count[i];
    for (int k = 0; k < n; ++k) sum += x.weight[f + k] * ((row[x.pixel[f + k]] >> shift) & 0xFF);
    return sum;
}

// One drawn row from one source row.
void filterRow(const QRgb* in, const AxisTaps& x, QRgb* out, int width) {
    if (x.single) {
        for (int i = 0; i < width; ++i) out[i] = 0xFF000000u | in[x.pixel[i]];
        return;
    }
    for (int i = 0; i < width; ++i) {
        const std::uint32_t r = (channelSum(in, x, i, 16) + kOne / 2) >> 16;
        const std::uint32_t g = (channelSum(in, x, i, 8) + kOne / 2) >> 16;
        const std::uint32_t b = (channelSum(in, x, i, 0) + kOne / 2) >> 16;
        out[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

// One drawn row from several source rows.
void blendRows(const QImage& src, const AxisTaps& y, int j, const AxisTaps& x, std::vector<std::uint64_t>& acc,
               QRgb* out, int width) {
    std::fill(acc.begin(), acc.end(), 0);
    const int f = y.first[j], n = y.count[j];
    for (int k = 0; k < n; ++k) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y.pixel[f + k]));
        const std::uint64_t wy = y.weight[f + k];
        for (int i = 0; i < width; ++i) {
            acc[3 * i] += wy * channelSum(in, x, i, 16);
            acc[3 * i + 1] += wy * channelSum(in, x, i, 8);
            acc[3 * i + 2] += wy * channelSum(in, x, i, 0);
        }
    }
    constexpr std::uint64_t half = std::uint64_t(1) << 31;
    for (int i = 0; i < width; ++i) {
        const auto r = static_cast<std::uint32_t>((acc[3 * i] + half) >> 32);
        const auto g = static_cast<std::uint32_t>((acc[3 * i + 1] + half) >> 32);
        const auto b = static_cast<std::uint32_t>((acc[3 * i + 2] + half) >> 32);
        out[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

}  // namespace

bool isIdentity(const Stretch& s) {
    return !s.source.isNull() && s.drawn == s.source.size() && s.from == QRectF(QPointF(0, 0), QSizeF(s.source.size()));
}

bool renderStretchInto(const Stretch& s, const QRect& area, QImage& out) {
    const QRect clip = area & QRect(QPoint(0, 0), s.drawn);
    if (clip.isEmpty() || s.source.isNull() || s.from.width() <= 0 || s.from.height() <= 0) return false;
    const bool direct = s.source.format() == QImage::Format_RGB32 || s.source.format() == QImage::Format_ARGB32;
    const QImage src = direct ? s.source : s.source.convertToFormat(QImage::Format_RGB32);
    if (out.size() != clip.size() || out.format() != QImage::Format_RGB32) {
        out = QImage(clip.size(), QImage::Format_RGB32);
        if (out.isNull()) return false;
    }
    // Source pixels outside the rectangle shown are never taken.
    const QRect limit = QRect(QPoint(0, 0), src.size()) &
                        QRect(QPoint(int(std::floor(s.from.left())), int(std::floor(s.from.top()))),
                              QPoint(int(std::ceil(s.from.right())) - 1, int(std::ceil(s.from.bottom())) - 1));
    if (limit.isEmpty()) return false;
    try {
        const AxisTaps x = axisTaps(s.from.x(), s.from.width(), s.drawn.width(), limit.left(), limit.right() + 1,
                                    clip.left(), clip.right() + 1);
        const AxisTaps y = axisTaps(s.from.y(), s.from.height(), s.drawn.height(), limit.top(), limit.bottom() + 1,
                                    clip.top(), clip.bottom() + 1);
        std::vector<std::uint64_t> acc;
        for (int j = 0; j < clip.height(); ++j) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(j));
            if (y.count[j] == 1) {
                filterRow(reinterpret_cast<const QRgb*>(src.constScanLine(y.pixel[y.first[j]])), x, row, clip.width());
            } else {
                acc.resize(3 * std::size_t(clip.width()));
                blendRows(src, y, j, x, acc, row, clip.width());
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// --- Whole rows, band after band ---------------------------------------------------

namespace {

// A source row filtered across: per drawn column, its channel sums (the
// weights add up to kOne), as blendRows takes them.
struct FilteredRow {
    int sourceRow = -1;
    std::vector<std::uint32_t> sums;  // r, g, b for each drawn column
};

}  // namespace

struct StretchRows::State {
    Stretch s;
    QImage src;
    QRect limit;
    AxisTaps x;
    FilteredRow kept[4];  // the source rows filtered last
    int nextSlot = 0;
    bool ok = false;

    // The filtered `sourceRow`; the one of `keep` stays where it is.
    const std::vector<std::uint32_t>& filtered(int sourceRow, int keep = -1) {
        for (const FilteredRow& f : kept)
            if (f.sourceRow == sourceRow) return f.sums;
        if (kept[nextSlot].sourceRow == keep && keep >= 0) nextSlot = (nextSlot + 1) % 4;
        FilteredRow& f = kept[nextSlot];
        nextSlot = (nextSlot + 1) % 4;
        const int width = s.drawn.width();
        f.sums.resize(3 * std::size_t(width));
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(sourceRow));
        for (int i = 0; i < width; ++i) {
            f.sums[3 * i] = channelSum(in, x, i, 16);
            f.sums[3 * i + 1] = channelSum(in, x, i, 8);
            f.sums[3 * i + 2] = channelSum(in, x, i, 0);
        }
        f.sourceRow = sourceRow;
        return f.sums;
    }
};

StretchRows::StretchRows(const Stretch& s) : d_(std::make_unique<State>()) {
    State& d = *d_;
    d.s = s;
    if (s.drawn.isEmpty() || s.source.isNull() || s.from.width() <= 0 || s.from.height() <= 0) return;
    const bool direct = s.source.format() == QImage::Format_RGB32 || s.source.format() == QImage::Format_ARGB32;
    d.src = direct ? s.source : s.source.convertToFormat(QImage::Format_RGB32);
    d.limit = QRect(QPoint(0, 0), d.src.size()) &
              QRect(QPoint(int(std::floor(s.from.left())), int(std::floor(s.from.top()))),
                    QPoint(int(std::ceil(s.from.right())) - 1, int(std::ceil(s.from.bottom())) - 1));
    if (d.src.isNull() || d.limit.isEmpty()) return;
    try {
        d.x = axisTaps(s.from.x(), s.from.width(), s.drawn.width(), d.limit.left(), d.limit.right() + 1, 0,
                       s.drawn.width());
    } catch (const std::bad_alloc&) {
        return;
    }
    d.ok = true;
}

StretchRows::~StretchRows() = default;

bool StretchRows::ok() const { return d_->ok; }

bool StretchRows::render(int top, int rows, QImage& out) {
    State& d = *d_;
    const QRect band = QRect(0, top, d.s.drawn.width(), rows) & QRect(QPoint(0, 0), d.s.drawn);
    if (!d.ok || band.isEmpty()) return false;
    if (out.size() != band.size() || out.format() != QImage::Format_RGB32) {
        out = QImage(band.size(), QImage::Format_RGB32);
        if (out.isNull()) return false;
    }
    const int width = band.width();
    constexpr std::uint64_t half = std::uint64_t(1) << 31;
    try {
        const AxisTaps y = axisTaps(d.s.from.y(), d.s.from.height(), d.s.drawn.height(), d.limit.top(),
                                    d.limit.bottom() + 1, band.top(), band.bottom() + 1);
        std::vector<std::uint64_t> acc;
        for (int j = 0; j < band.height(); ++j) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(j));
            const int f = y.first[j], n = y.count[j];
            if (n == 1) {
                filterRow(reinterpret_cast<const QRgb*>(d.src.constScanLine(y.pixel[f])), d.x, row, width);
                continue;
            }
            if (n == 2) {  // zoomed in: between two source rows, the sums as below without a pass
                const std::uint32_t* a = d.filtered(y.pixel[f]).data();
                const std::uint32_t* b = d.filtered(y.pixel[f + 1], y.pixel[f]).data();
                const std::uint64_t wa = y.weight[f], wb = y.weight[f + 1];
                for (int i = 0; i < width; ++i) {
                    const auto r = static_cast<std::uint32_t>((wa * a[3 * i] + wb * b[3 * i] + half) >> 32);
                    const auto g = static_cast<std::uint32_t>((wa * a[3 * i + 1] + wb * b[3 * i + 1] + half) >> 32);
                    const auto bl = static_cast<std::uint32_t>((wa * a[3 * i + 2] + wb * b[3 * i + 2] + half) >> 32);
                    row[i] = 0xFF000000u | r << 16 | g << 8 | bl;
                }
                continue;
            }
            acc.assign(3 * std::size_t(width), 0);
            for (int k = 0; k < n; ++k) {
                const std::uint32_t* sums = d.filtered(y.pixel[f + k]).data();
                const std::uint64_t wy = y.weight[f + k];
                for (std::size_t i = 0; i < 3 * std::size_t(width); ++i) acc[i] += wy * sums[i];
            }
            for (int i = 0; i < width; ++i) {
                const auto r = static_cast<std::uint32_t>((acc[3 * i] + half) >> 32);
                const auto g = static_cast<std::uint32_t>((acc[3 * i + 1] + half) >> 32);
                const auto b = static_cast<std::uint32_t>((acc[3 * i + 2] + half) >> 32);
                row[i] = 0xFF000000u | r << 16 | g << 8 | b;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

QImage renderStretch(const Stretch& s, const QRect& area) {
    QImage out;
    if (!renderStretchInto(s, area, out)) return {};
    return out;
}

}  // namespace velmoran::convert
