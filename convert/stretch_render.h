#pragma once
// Renders a rectangle of a source picture stretched over a drawn picture of
// `columns` x `rows` pixels, one region of the drawn picture at a time: the
// working picture paints only what is seen, and a writer asks only for the
// pixels it writes. Along an axis that shrinks, a drawn pixel is the average
// of the source pixels whose centres it covers; along an axis that grows (or
// keeps its size) it is interpolated bilinearly between the two nearest
// source pixels. A region renders the same pixels whatever other regions are
// asked for, so the screen and the file agree.

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <memory>

namespace velmoran::convert {

struct Stretch {
    QImage source;  // RGB32 (any other format is converted first)
    QRectF from;    // in source pixels
    QSize drawn;    // columns x rows of the drawn picture
};

// The pixels of `area` (drawn-picture pixels, clipped to the drawn picture)
// as a new RGB32 image of the clipped size; a null image when the area is
// empty or its memory cannot be had.
QImage renderStretch(const Stretch& s, const QRect& area);

// The same into `out`, which is made area.size() (its buffer reused when it
// already has that size); false when the area is empty or memory is short.
bool renderStretchInto(const Stretch& s, const QRect& area, QImage& out);

// Whether the drawn picture is the source itself, pixel for pixel.
bool isIdentity(const Stretch& s);

// Whole rows of the drawn picture, a band at a time, for a writer: the
// column weights are worked out once, and a source row filtered across is
// kept while the next drawn rows still need it (zoomed in, every source row
// makes several drawn rows). The pixels are exactly renderStretch's.
class StretchRows {
public:
    explicit StretchRows(const Stretch& s);
    ~StretchRows();
    StretchRows(const StretchRows&) = delete;
    StretchRows& operator=(const StretchRows&) = delete;

    // False when nothing is drawn or memory for the column weights is short.
    bool ok() const;
    // Drawn rows [top, top + rows) into `out`, made drawn width x rows (its
    // buffer reused when it has that size); false when memory is short.
    bool render(int top, int rows, QImage& out);

private:
    struct State;
    std::unique_ptr<State> d_;
};

}  // namespace velmoran::convert
