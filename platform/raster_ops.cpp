#include "platform/raster_ops.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "imaging/picture_memory.h"

namespace velmoran {

namespace {

constexpr QRgb kRgbMask = 0x00FFFFFF;

QRgb combine(QRgb under, QRgb pen, DrawMode mode)
{
    switch (mode) {
    case DrawMode::Invert: return 0xFF000000u | (~under & kRgbMask);
    case DrawMode::XorPen: return 0xFF000000u | ((under ^ pen) & kRgbMask);
    case DrawMode::CopyPen: break;
    }
    return 0xFF000000u | (pen & kRgbMask);
}

QRgb* pixelAt(QImage& image, int x, int y)
{
    return reinterpret_cast<QRgb*>(image.scanLine(y)) + x;
}

bool inside(const QImage& image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height();
}

// Calls visit(x, y) for each pixel of a Bresenham line, both ends included.
template <class Visit>
void walkLine(QPoint a, QPoint b, Visit&& visit)
{
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
    const int stepX = x < b.x() ? 1 : -1, stepY = y < b.y() ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        visit(x, y);
        if (x == b.x() && y == b.y())
            return;
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += stepX; }
        if (e2 <= dx) { err += dx; y += stepY; }
    }
}

CoverageMask emptyMask(const QRect& area)
{
    CoverageMask mask;
    mask.origin = area.topLeft();
    mask.bits = QImage(std::max(area.width(), 0), std::max(area.height(), 0),
                       QImage::Format_Grayscale8);
    mask.bits.fill(0);
    return mask;
}

void setCovered(CoverageMask& mask, int x, int y)
{
    const int mx = x - mask.origin.x(), my = y - mask.origin.y();
    if (mx >= 0 && my >= 0 && mx < mask.bits.width() && my < mask.bits.height())
        mask.bits.scanLine(my)[mx] = 255;
}

// Whole-pixel bounds of a rectangle in drawing coordinates, widened by `margin`.
QRect pixelBounds(const QRectF& r, double margin)
{
    const int l = static_cast<int>(std::floor(r.left() - margin));
    const int t = static_cast<int>(std::floor(r.top() - margin));
    const int rr = static_cast<int>(std::ceil(r.right() + margin));
    const int b = static_cast<int>(std::ceil(r.bottom() + margin));
    return QRect(QPoint(l, t), QPoint(rr, b));
}

// Renders a painter drawing into a mask covering `area`. Drawing coordinates
// are shifted so that a point (x, y) lies on the centre of pixel (x, y).
template <class Draw>
CoverageMask paintMask(const QRect& area, Draw&& draw)
{
    QImage canvas(area.width(), area.height(), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(0.5 - area.left(), 0.5 - area.top());
        draw(p);
    }
    CoverageMask mask;
    mask.origin = area.topLeft();
    mask.bits = canvas.convertToFormat(QImage::Format_Grayscale8);
    return mask;
}

QPen strokePen(double width)
{
    QPen pen(Qt::white);
    if (width <= 1.0) {
        pen.setWidth(0);  // cosmetic: one pixel
    } else {
        pen.setWidthF(width);
    }
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QPainterPath ellipsePath(const EllipseShape& s)
{
    const QRectF box(s.centre.x() - s.radiusX, s.centre.y() - s.radiusY, 2 * s.radiusX,
                     2 * s.radiusY);
    QPainterPath path;
    if (s.full) {
        path.addEllipse(box);
        return path;
    }
    const double startDeg = s.start * 180.0 / std::numbers::pi;
    const double sweepDeg = s.sweep * 180.0 / std::numbers::pi;
    if (s.lineToCentreFromStart)
        path.moveTo(s.centre);
    else
        path.arcMoveTo(box, startDeg);
    path.arcTo(box, startDeg, sweepDeg);
    if (s.lineToCentreFromEnd)
        path.lineTo(s.centre);
    return path;
}

// Pixels that share an edge or a corner (or are the same).
bool touching(QPoint a, QPoint b)
{
    return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1;
}

bool closedShape(const EllipseShape& s)
{
    return s.full || s.lineToCentreFromStart || s.lineToCentreFromEnd;
}

// Thickness of a box outline outside and inside the corner-to-corner rectangle.
int outward(int width) { return std::max(width, 1) / 2; }
int inward(int width) { return std::max(width, 1) - 1 - outward(width); }

QRect normalised(QPoint a, QPoint b)
{
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

void fillRect(CoverageMask& mask, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            setCovered(mask, x, y);
}

QRgb blend(QRgb under, QRgb over)
{
    const int a = qAlpha(over);
    if (a == 255)
        return over;
    auto mix = [a](int u, int o) { return (o * a + u * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(under), qRed(over)), mix(qGreen(under), qGreen(over)),
                mix(qBlue(under), qBlue(over)));
}

// Source index for destination step i of n over a span [from, from + len).
int sampleIndex(int i, int n, double from, double len, bool mirror)
{
    double t = (i + 0.5) / n;
    if (mirror)
        t = 1.0 - t;
    return static_cast<int>(std::floor(from + t * len));
}

}  // namespace

int roundToPixel(double v)
{
    if (!(v == v))
        return 0;
    const double r = std::nearbyint(v);  // default rounding: to nearest, ties to even
    if (r >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (r <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(r);
}

QImage makeCanvas(int w, int h, QColor fill)
{
    if (w <= 0 || h <= 0)
        return QImage();
    QImage image = newRgb32Picture(QSize(w, h));
    if (!image.isNull())
        image.fill(fill.rgb());
    return image;
}

bool CoverageMask::covers(int x, int y) const
{
    const int mx = x - origin.x(), my = y - origin.y();
    if (mx < 0 || my < 0 || mx >= bits.width() || my >= bits.height())
        return false;
    return bits.constScanLine(my)[mx] != 0;
}

void applyMask(QImage& image, const CoverageMask& mask, QRgb color, DrawMode mode,
               const CoverageMask* except)
{
    const int x0 = std::max(0, mask.origin.x());
    const int y0 = std::max(0, mask.origin.y());
    const int x1 = std::min(image.width(), mask.origin.x() + mask.bits.width());
    const int y1 = std::min(image.height(), mask.origin.y() + mask.bits.height());
    for (int y = y0; y < y1; ++y) {
        const uchar* m = mask.bits.constScanLine(y - mask.origin.y()) - mask.origin.x();
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = x0; x < x1; ++x) {
            if (m[x] && !(except && except->covers(x, y)))
                row[x] = combine(row[x], color, mode);
        }
    }
}

void plotPixel(QImage& image, int x, int y, QRgb color, DrawMode mode)
{
    if (inside(image, x, y))
        *pixelAt(image, x, y) = combine(*pixelAt(image, x, y), color, mode);
}

void drawThinLine(QImage& image, QPoint a, QPoint b, QRgb color, DrawMode mode)
{
    walkLine(a, b, [&](int x, int y) { plotPixel(image, x, y, color, mode); });
}

CoverageMask lineMask(QPointF a, QPointF b, double width)
{
    if (width <= 1.0) {
        const QPoint pa(roundToPixel(a.x()), roundToPixel(a.y()));
        const QPoint pb(roundToPixel(b.x()), roundToPixel(b.y()));
        CoverageMask mask = emptyMask(normalised(pa, pb));
        walkLine(pa, pb, [&](int x, int y) { setCovered(mask, x, y); });
        return mask;
    }
    const QRect area = pixelBounds(QRectF(a, b).normalized(), width / 2 + 1);
    return paintMask(area, [&](QPainter& p) {
        p.setPen(strokePen(width));
        if (a == b)
            p.drawPoint(a);
        else
            p.drawLine(a, b);
    });
}

CoverageMask boxOutlineMask(QPoint a, QPoint b, int width)
{
    const QRect r = normalised(a, b);
    const int out = outward(width), in = inward(width);
    const QRect outer = r.adjusted(-out, -out, out, out);
    CoverageMask mask = emptyMask(outer);
    fillRect(mask, outer);
    const QRect hole = r.adjusted(in + 1, in + 1, -in - 1, -in - 1);
    for (int y = hole.top(); y <= hole.bottom(); ++y)
        for (int x = hole.left(); x <= hole.right(); ++x)
            mask.bits.scanLine(y - mask.origin.y())[x - mask.origin.x()] = 0;
    return mask;
}

CoverageMask boxInteriorMask(QPoint a, QPoint b, int width)
{
    const int in = inward(width);
    const QRect hole = normalised(a, b).adjusted(in + 1, in + 1, -in - 1, -in - 1);
    if (hole.isEmpty())
        return emptyMask(QRect());
    CoverageMask mask = emptyMask(hole);
    fillRect(mask, hole);
    return mask;
}

CoverageMask boxFillMask(QPoint a, QPoint b)
{
    const QRect r = normalised(a, b);
    CoverageMask mask = emptyMask(r);
    fillRect(mask, r);
    return mask;
}

CoverageMask ellipseOutlineMask(const EllipseShape& shape, double width)
{
    const QRectF box(shape.centre.x() - shape.radiusX, shape.centre.y() - shape.radiusY,
                     2 * shape.radiusX, 2 * shape.radiusY);
    const QRect area = pixelBounds(box, std::max(width, 1.0) / 2 + 1);
    if (width > 1.0) {
        const QPainterPath path = ellipsePath(shape);
        return paintMask(area, [&](QPainter& p) {
            p.setPen(strokePen(width));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        });
    }
    // One pixel wide: the curve point at every small step of the angle, rounded
    // (symmetric about the centre), without the corner pixels of the staircase.
    CoverageMask mask = emptyMask(area);
    const double from = shape.full ? 0.0 : shape.start;
    const double sweep = shape.full ? 2 * std::numbers::pi : shape.sweep;
    const double step = 0.25 / std::max({shape.radiusX, shape.radiusY, 1.0});
    const int steps = static_cast<int>(std::ceil(sweep / step));
    auto pointAt = [&](double t) {
        return QPoint(roundToPixel(shape.centre.x() + shape.radiusX * std::cos(t)),
                      roundToPixel(shape.centre.y() - shape.radiusY * std::sin(t)));
    };
    std::vector<QPoint> curve;
    for (int i = 0; i <= steps; ++i) {
        const QPoint p = pointAt(from + sweep * i / steps);
        if (curve.empty() || curve.back() != p)
            curve.push_back(p);
    }
    QPoint kept = curve.front();
    setCovered(mask, kept.x(), kept.y());
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const bool last = i + 1 == curve.size();
        if (!last && touching(kept, curve[i + 1]))
            continue;  // a corner: its neighbours along the curve touch diagonally
        kept = curve[i];
        setCovered(mask, kept.x(), kept.y());
    }
    const QPoint centre(roundToPixel(shape.centre.x()), roundToPixel(shape.centre.y()));
    auto radiusLine = [&](double t) {
        walkLine(centre, pointAt(t), [&](int x, int y) { setCovered(mask, x, y); });
    };
    if (!shape.full && shape.lineToCentreFromStart)
        radiusLine(from);
    if (!shape.full && shape.lineToCentreFromEnd)
        radiusLine(from + sweep);
    return mask;
}

CoverageMask ellipseInteriorMask(const EllipseShape& shape)
{
    if (!closedShape(shape) || shape.radiusX <= 0 || shape.radiusY <= 0)
        return emptyMask(QRect());
    const QRectF box(shape.centre.x() - shape.radiusX, shape.centre.y() - shape.radiusY,
                     2 * shape.radiusX, 2 * shape.radiusY);
    CoverageMask mask = emptyMask(pixelBounds(box, 1));
    const double turn = 2 * std::numbers::pi;
    for (int y = mask.origin.y(); y < mask.origin.y() + mask.bits.height(); ++y) {
        for (int x = mask.origin.x(); x < mask.origin.x() + mask.bits.width(); ++x) {
            const double u = (x - shape.centre.x()) / shape.radiusX;
            const double v = (shape.centre.y() - y) / shape.radiusY;  // up is positive
            if (u * u + v * v >= 1.0)
                continue;
            if (!shape.full) {
                const double angle = std::fmod(std::atan2(v, u) - shape.start + 2 * turn, turn);
                if (angle > shape.sweep)
                    continue;
            }
            setCovered(mask, x, y);
        }
    }
    return mask;
}

void bitBlt(QImage& dest, int dx, int dy, int w, int h, const QImage& src, int sx, int sy,
            BlitOp op)
{
    if (dest.isNull() || src.isNull() || w <= 0 || h <= 0)
        return;
    // The same image as source: read from a snapshot so overlapping blocks copy right.
    const QImage source = (&src == &dest) ? src.copy() : src;
    const int i0 = std::max({0, -dx, -sx});
    const int j0 = std::max({0, -dy, -sy});
    const int i1 = std::min({w, dest.width() - dx, source.width() - sx});
    const int j1 = std::min({h, dest.height() - dy, source.height() - sy});
    for (int j = j0; j < j1; ++j) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(sy + j)) + sx;
        QRgb* out = reinterpret_cast<QRgb*>(dest.scanLine(dy + j)) + dx;
        for (int i = i0; i < i1; ++i) {
            const QRgb s = in[i] & kRgbMask;
            switch (op) {
            case BlitOp::Copy: out[i] = 0xFF000000u | s; break;
            case BlitOp::And: out[i] = 0xFF000000u | (out[i] & s); break;
            case BlitOp::Or: out[i] = 0xFF000000u | out[i] | s; break;
            }
        }
    }
}

void invertRect(QImage& image, const QRect& rect)
{
    const QRect r = rect.normalized().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            row[x] = combine(row[x], 0, DrawMode::Invert);
    }
}

bool floodFill(QImage& image, int x, int y, QRgb color, FloodFillType type, QRgb fill)
{
    if (!inside(image, x, y))
        return false;
    const QRgb target = color & kRgbMask;
    auto fillable = [&](QRgb p) {
        const bool same = (p & kRgbMask) == target;
        return type == FloodFillType::Surface ? same : !same;
    };
    if (!fillable(*pixelAt(image, x, y)))
        return false;

    const int w = image.width(), h = image.height();
    std::vector<unsigned char> seen(static_cast<std::size_t>(w) * h, 0);
    std::vector<QPoint> stack{QPoint(x, y)};
    const QRgb paint = 0xFF000000u | (fill & kRgbMask);
    // Scanline fill: take a run of fillable pixels, then seed the rows above and below.
    while (!stack.empty()) {
        const QPoint seed = stack.back();
        stack.pop_back();
        const int row = seed.y();
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        unsigned char* mark = seen.data() + static_cast<std::size_t>(row) * w;
        if (mark[seed.x()] || !fillable(line[seed.x()]))
            continue;
        int left = seed.x(), right = seed.x();
        while (left > 0 && !mark[left - 1] && fillable(line[left - 1]))
            --left;
        while (right < w - 1 && !mark[right + 1] && fillable(line[right + 1]))
            ++right;
        for (int i = left; i <= right; ++i) {
            line[i] = paint;
            mark[i] = 1;
        }
        for (const int next : {row - 1, row + 1}) {
            if (next < 0 || next >= h)
                continue;
            const QRgb* nline = reinterpret_cast<const QRgb*>(image.constScanLine(next));
            const unsigned char* nmark = seen.data() + static_cast<std::size_t>(next) * w;
            bool inRun = false;
            for (int i = left; i <= right; ++i) {
                const bool open = !nmark[i] && fillable(nline[i]);
                if (open && !inRun)
                    stack.emplace_back(i, next);
                inRun = open;
            }
        }
    }
    return true;
}

void stretchDraw(QImage& dest, const QRectF& destRect, const QImage& src, const QRectF& srcRect,
                 bool smooth)
{
    if (dest.isNull() || src.isNull())
        return;
    const int x0 = roundToPixel(destRect.x()), y0 = roundToPixel(destRect.y());
    const int dw = roundToPixel(destRect.width()), dh = roundToPixel(destRect.height());
    if (dw == 0 || dh == 0 || srcRect.width() == 0 || srcRect.height() == 0)
        return;
    const bool mirrorX = (dw < 0) != (srcRect.width() < 0);
    const bool mirrorY = (dh < 0) != (srcRect.height() < 0);
    const int left = dw < 0 ? x0 + dw : x0, top = dh < 0 ? y0 + dh : y0;
    const int cols = std::abs(dw), rows = std::abs(dh);
    const QRectF from = srcRect.normalized();

    QImage source;
    double fromX = from.x(), fromY = from.y(), fromW = from.width(), fromH = from.height();
    if (smooth) {
        const QRect whole(roundToPixel(from.x()), roundToPixel(from.y()),
                          roundToPixel(from.width()), roundToPixel(from.height()));
        source = src.copy(whole).convertToFormat(QImage::Format_ARGB32)
                     .scaled(cols, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        fromX = fromY = 0;
        fromW = cols;
        fromH = rows;
    } else {
        const bool direct = src.format() == QImage::Format_RGB32
                            || src.format() == QImage::Format_ARGB32;
        source = direct ? src : src.convertToFormat(QImage::Format_ARGB32);
    }

    const int j0 = std::max(0, -top), j1 = std::min(rows, dest.height() - top);
    const int i0 = std::max(0, -left), i1 = std::min(cols, dest.width() - left);
    std::vector<int> columns(static_cast<std::size_t>(std::max(i1, 0)));
    for (int i = i0; i < i1; ++i)
        columns[i] = sampleIndex(i, cols, fromX, fromW, mirrorX);
    for (int j = j0; j < j1; ++j) {
        const int sy = sampleIndex(j, rows, fromY, fromH, mirrorY);
        if (sy < 0 || sy >= source.height())
            continue;
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        QRgb* out = reinterpret_cast<QRgb*>(dest.scanLine(top + j)) + left;
        for (int i = i0; i < i1; ++i) {
            const int sx = columns[i];
            if (sx < 0 || sx >= source.width() || qAlpha(in[sx]) == 0)
                continue;
            out[i] = 0xFF000000u | blend(out[i], in[sx]);
        }
    }
}

codecs::Raster rasterView(const QImage& image)
{
    codecs::Raster raster;
    if (image.isNull())
        return raster;
    raster.pixels = reinterpret_cast<const std::uint32_t*>(image.constBits());
    raster.width = image.width();
    raster.height = image.height();
    raster.stride = image.bytesPerLine() / 4;
    return raster;
}

}  // namespace velmoran
