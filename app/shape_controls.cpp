#include "app/shape_controls.h"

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

LineControl::LineControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineControl::setLine(const QLineF& line) {
    line_ = line;
    place();
}

void LineControl::setBorderWidth(int width) {
    borderWidth_ = std::max(1, width);
    place();
}

// The widget covers the line's bounding box grown by the pen width.
void LineControl::place() {
    const int pad = borderWidth_;
    const QRectF box = QRectF(line_.p1(), line_.p2()).normalized();
    setGeometry(static_cast<int>(std::floor(box.left())) - pad,
                static_cast<int>(std::floor(box.top())) - pad,
                static_cast<int>(std::ceil(box.width())) + 2 * pad + 1,
                static_cast<int>(std::ceil(box.height())) + 2 * pad + 1);
    update();
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(outlinePen(borderWidth_));
    p.drawLine(line_.translated(-QPointF(x(), y())));
}

}  // namespace velmoran
