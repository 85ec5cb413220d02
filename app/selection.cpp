#include "app/selection.h"

#include <QLineF>

#include <cmath>

#include "app/main_state.h"
#include "app/shape_controls.h"
#include "platform/picture_box.h"

namespace velmoran {
namespace {

// Below the lower bound: the lower bound; then above the upper bound: the upper.
void clampTo(float& v, float lower, float upper) {
    if (v < lower) v = lower;
    if (v > upper) v = upper;
}

void clampLassoPoint(const SelectionContext& c, float& x, float& y) {
    clampTo(x, kLassoMargin, c.state.NewWidth - kLassoMargin);
    clampTo(y, kLassoMargin, c.state.NewHeight - kLassoMargin);
}

void placeShape(ShapeControl& shape, float left, float top, int width, int height) {
    shape.setGeometry(roundToPixel(left), roundToPixel(top), width, height);
}

// One side of a dragged box: from the press point to the pointer, or the
// reverse when the pointer lies before the press point.
void spanSide(float press, float pointer, int length, float& from, float& to) {
    from = length >= 0 ? press : pointer;
    to = length >= 0 ? pointer : press;
}

void syncLassoCount(SelectionContext& c) { c.state.LassoLineCount = c.lasso.count(); }

// Mask of a rounded rectangle: four sides and four quarter arcs of radius a
// sixth of the shorter side, then the inside filled from the centre of the
// bottom-right arc.
void paintRoundedRectangle(SelectionContext& c) {
    PictureBox& m = c.picBack;
    const SelectionState& s = c.sel;
    const ShapeControl& shape = *c.shapes[kSelectRoundedRectangle];
    const float r = static_cast<float>(std::min(shape.width(), shape.height())) / 6;
    const QColor white(Qt::white);
    m.Line(s.SelX1 + r, s.SelY1, s.SelX2 - r, s.SelY1, white);
    m.Line(s.SelX1 + r, s.SelY2, s.SelX2 - r, s.SelY2, white);
    m.Line(s.SelX1, s.SelY1 + r, s.SelX1, s.SelY2 - r, white);
    m.Line(s.SelX2, s.SelY1 + r, s.SelX2, s.SelY2 - r, white);
    constexpr double pi = 3.14159265358979323846;
    m.Circle(s.SelX1 + r, s.SelY1 + r, r, white, pi / 2, pi);
    m.Circle(s.SelX2 - r, s.SelY1 + r, r, white, 0.0, pi / 2);
    m.Circle(s.SelX1 + r, s.SelY2 - r, r, white, pi, 3 * pi / 2);
    m.Circle(s.SelX2 - r, s.SelY2 - r, r, white, 3 * pi / 2, 2 * pi);
    FillMaskAt(m, s.SelX2 - r, s.SelY2 - r);
}

// Mask of an oval: the ellipse whose aspect is that of the dragged shape. A
// shape without width or height selects nothing.
void paintOval(SelectionContext& c) {
    const SelectionState& s = c.sel;
    const ShapeControl& shape = *c.shapes[kSelectOval];
    if (shape.width() <= 0 || shape.height() <= 0) return;
    const float a = static_cast<float>(shape.height()) / static_cast<float>(shape.width());
    const float cx = (s.SelX1 + s.SelX2) / 2, cy = (s.SelY1 + s.SelY2) / 2;
    float radius = a >= 1 ? a * std::abs(cx - s.SelX1) : std::abs(cy - s.SelY1) / a;
    if (radius == 0) radius = 1;
    c.picBack.Circle(cx, cy, radius, QColor(Qt::white), {}, {}, a);
}

// Mask of a lasso: closed from the release point to its start, its lines drawn
// white, the outside found from (1, 1) and whitened, then everything inverted:
// the inside white, the outside and the outline black.
void paintLasso(SelectionContext& c, float x, float y) {
    clampLassoPoint(c, x, y);
    c.lasso.load(QLineF(x, y, c.lasso.line(0).x1(), c.lasso.line(0).y1()));
    syncLassoCount(c);
    PictureBox& m = c.picBack;
    const QColor white(Qt::white);
    for (int i = 0; i < c.lasso.count(); ++i) {
        const QLineF l = c.lasso.line(i);
        m.Line(l.x1(), l.y1(), l.x2(), l.y2(), white);
    }
    FillMaskAt(m, 1, 1);
    m.InvertRect(QRect(0, 0, c.state.NewWidth, c.state.NewHeight));
}

void paintMask(SelectionContext& c, float x, float y) {
    PictureBox& m = c.picBack;
    m.Move(m.Left(), m.Top(), c.state.NewWidth, c.state.NewHeight);
    m.setBackColor(Qt::black);
    m.Cls();
    m.setDrawWidth(2);
    m.setFillColor(Qt::white);
    m.setFillStyle(FillStyle::Solid);
    const SelectionState& s = c.sel;
    switch (s.SelectionKind) {
    case kSelectRectangle: m.Line(s.SelX1, s.SelY1, s.SelX2, s.SelY2, QColor(Qt::white), LineShape::Box); break;
    case kSelectRoundedRectangle: paintRoundedRectangle(c); break;
    case kSelectOval: paintOval(c); break;
    case kSelectLasso: paintLasso(c, x, y); break;
    }
    m.setDrawWidth(1);
    m.setFillStyle(FillStyle::Transparent);
    m.Refresh();
}

}  // namespace

void unloadLassoLines(SelectionContext& c) {
    c.lasso.unloadExtra();
    syncLassoCount(c);
}

void clearOutlines(SelectionContext& c) {
    for (ShapeControl* shape : c.shapes) shape->hide();
    unloadLassoLines(c);
    c.lasso.setLineVisible(0, false);
}

void chooseSelectionTool(SelectionContext& c, int index) {
    clearOutlines(c);
    if (index >= kSelectRectangle && index <= kSelectLasso) {
        c.state.SelectionOn = true;
        c.sel.SelectionDone = false;
        c.sel.SelectionKind = index;
        c.pic0.setMousePointer(index == kSelectLasso ? MousePointer::UpArrow : MousePointer::Cross);
    } else if (index == kDeselectItem) {
        c.state.SelectionOn = false;
        c.pic0.setMousePointer(MousePointer::Default);
    }
}

void endSelectionForResize(SelectionContext& c) {
    c.state.SelectionOn = false;
    for (ShapeControl* shape : c.shapes) shape->hide();
    c.lasso.hideAll();
}

void StartShape(SelectionContext& c, ShapeControl& shape, float& x, float& y) {
    placeShape(shape, x, y, 4, 4);
    shape.show();
    SelectionState& s = c.sel;
    s.PressX = s.SelX1 = x;
    s.PressY = s.SelY1 = y;
    s.SelX2 = x + 4;
    s.SelY2 = y + 4;
}

// The box spans the press point and the pointer, whichever side of the press
// point the pointer is.
void DragShape(SelectionContext& c, ShapeControl& shape, float& x, float& y) {
    clampTo(x, 1, c.state.NewWidth - 2);
    clampTo(y, 1, c.state.NewHeight - 2);
    SelectionState& s = c.sel;
    const int width = roundToPixel(x - s.PressX);
    const int height = roundToPixel(y - s.PressY);
    spanSide(s.PressX, x, width, s.SelX1, s.SelX2);
    spanSide(s.PressY, y, height, s.SelY1, s.SelY2);
    placeShape(shape, s.SelX1, s.SelY1, std::abs(width), std::abs(height));
}

void StartLasso(SelectionContext& c, float& x, float& y) {
    unloadLassoLines(c);
    clampLassoPoint(c, x, y);
    SelectionState& s = c.sel;
    s.SelX1 = s.SelX2 = x;
    s.SelY1 = s.SelY2 = y;
    c.lasso.setLine(0, QLineF(x, y, x, y));
    c.lasso.setLineVisible(0, true);
}

void AddLassoPoint(SelectionContext& c, float& x, float& y) {
    if (c.lasso.count() >= kMaxLassoLines - 1) return;  // room for the closing line only
    clampLassoPoint(c, x, y);
    SelectionState& s = c.sel;
    s.SelX1 = s.SelX2;
    s.SelY1 = s.SelY2;
    s.SelX2 = x;
    s.SelY2 = y;
    c.lasso.load(QLineF(s.SelX1, s.SelY1, s.SelX2, s.SelY2));
    syncLassoCount(c);
}

void FillMaskAt(PictureBox& box, float x, float y) {
    box.setFillColor(Qt::white);
    box.setFillStyle(FillStyle::Solid);
    const int colour = box.Point(x, y);
    if (colour < 0) return;  // outside the box: nothing to fill
    box.ExtFloodFill(roundToPixel(x), roundToPixel(y), QColor::fromRgb(static_cast<QRgb>(colour)),
                     FloodFillType::Surface);
    box.Refresh();
}

void selectionMouseDown(SelectionContext& c, int, float x, float y) {
    if (!c.state.SelectionOn) return;
    c.sel.SelectionDone = false;
    if (c.sel.SelectionKind == kSelectLasso)
        StartLasso(c, x, y);
    else
        StartShape(c, *c.shapes[c.sel.SelectionKind], x, y);
}

void selectionMouseMove(SelectionContext& c, int buttons, float x, float y) {
    if (!c.state.SelectionOn || c.sel.SelectionDone || buttons != kLeftButton) return;
    if (c.sel.SelectionKind == kSelectLasso)
        AddLassoPoint(c, x, y);
    else
        DragShape(c, *c.shapes[c.sel.SelectionKind], x, y);
}

void selectionMouseUp(SelectionContext& c, int, float x, float y) {
    c.sel.SelectionDone = true;
    if (!c.state.SelectionOn) return;
    paintMask(c, x, y);
}

void composeThroughMask(PictureBox& pic1, PictureBox& picSelect, PictureBox& picBack, int width, int height) {
    const QRect all(0, 0, width, height);
    picBack.InvertRect(all);  // black inside the selection, white outside
    BitBlt(pic1, 0, 0, width, height, picBack, 0, 0, BlitOp::And);
    picBack.InvertRect(all);
    BitBlt(picSelect, 0, 0, width, height, picBack, 0, 0, BlitOp::And);
    BitBlt(pic1, 0, 0, width, height, picSelect, 0, 0, BlitOp::Or);
}

}  // namespace velmoran
