#include "app/shape_controls.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace velmoran {
namespace {

QPen outlinePen(int width) {
    QPen pen(Qt::white, width, Qt::DotLine);
    pen.setCosmetic(true);
    return pen;
}

}  // namespace

ShapeControl::ShapeControl(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(outlinePen(1));
    p.setBrush(Qt::NoBrush);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (kind_) {
    case Kind::Rectangle: p.drawRect(r); break;
    case Kind::RoundedRectangle: {
        const double radius = std::min(r.width(), r.height()) / 6;
        p.drawRoundedRect(r, radius, radius);
        break;
    }
    case Kind::Oval: p.drawEllipse(r); break;
    }
}

LassoLines::LassoLines(QWidget* parent) : QWidget(parent), lines_(1) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

// The widget covers its parent and is shown while any line is.
void LassoLines::changed(const QLineF& line) {
    if (parentWidget() && geometry() != parentWidget()->rect()) setGeometry(parentWidget()->rect());
    setVisible(visibleCount_ > 0);
    update(area(line));
}

QRect LassoLines::area(const QLineF& line) const {
    const int pad = borderWidth() + 1;
    return QRectF(line.p1(), line.p2()).normalized().toAlignedRect().adjusted(-pad, -pad, pad, pad);
}

void LassoLines::setLine(int index, const QLineF& line) {
    Entry& e = lines_.at(index);
    if (e.visible) update(area(e.line));
    e.line = line;
    changed(line);
}

void LassoLines::setLineVisible(int index, bool visible) {
    Entry& e = lines_.at(index);
    if (e.visible == visible) return;
    e.visible = visible;
    visibleCount_ += visible ? 1 : -1;
    changed(e.line);
}

void LassoLines::load(const QLineF& line) {
    lines_.push_back(Entry{line, false});
    setLineVisible(count() - 1, true);
}

void LassoLines::unloadExtra() {
    for (std::size_t i = 1; i < lines_.size(); ++i)
        if (lines_[i].visible) --visibleCount_;
    lines_.resize(1);
    setVisible(visibleCount_ > 0);
    update();
}

void LassoLines::hideAll() {
    for (Entry& e : lines_) e.visible = false;
    visibleCount_ = 0;
    hide();
}

// Only the lines that cross the area to paint are drawn, so adding one line
// costs one short line however long the lasso is.
void LassoLines::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(outlinePen(borderWidth()));
    const QRect dirty = event->rect();
    for (const Entry& e : lines_)
        if (e.visible && area(e.line).intersects(dirty)) p.drawLine(e.line);
}

}  // namespace velmoran
