#include "app/shape_controls.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace velmoran {
namespace {

// A white line under a black dash: one of the two shows on any picture.
void strokeOutlined(QPainter& p, int width, const std::function<void()>& draw) {
    QPen under(Qt::white, width, Qt::SolidLine);
    under.setCosmetic(true);
    p.setPen(under);
    draw();
    QPen over(Qt::black, width, Qt::CustomDashLine);
    over.setDashPattern({3, 3});
    over.setCosmetic(true);
    p.setPen(over);
    draw();
}

}  // namespace

void drawShapeOutline(QPainter& p, ShapeControl::Kind kind, const QRectF& box) {
    p.setBrush(Qt::NoBrush);
    const QRectF r = box.adjusted(0.5, 0.5, -0.5, -0.5);
    strokeOutlined(p, 1, [&] {
        switch (kind) {
        case ShapeControl::Kind::Rectangle: p.drawRect(r); break;
        case ShapeControl::Kind::RoundedRectangle: {
            const double radius = std::min(r.width(), r.height()) / 6;
            p.drawRoundedRect(r, radius, radius);
            break;
        }
        case ShapeControl::Kind::Oval: p.drawEllipse(r); break;
        }
    });
}

void drawOutlinedLine(QPainter& p, const QLineF& line, int width) {
    strokeOutlined(p, width, [&] { p.drawLine(line); });
}

ShapeControl::ShapeControl(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawShapeOutline(p, kind_, QRectF(rect()));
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
    const QRect dirty = event->rect();
    for (const Entry& e : lines_)
        if (e.visible && area(e.line).intersects(dirty)) drawOutlinedLine(p, e.line, borderWidth());
}

OutlineMirror::OutlineMirror(std::vector<ShapeControl*> shapes, LassoLines* lasso, QWidget* parent)
    : QWidget(parent), shapes_(std::move(shapes)), lasso_(lasso) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    for (QWidget* w : shapes_) w->installEventFilter(this);
    lasso_->installEventFilter(this);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
}

// Any change that shows on an original (a move, a resize, a repaint, being
// shown or hidden) is drawn again here; the mirror keeps its box's size.
bool OutlineMirror::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == parentWidget()) setGeometry(parentWidget()->rect());
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        update();
        break;
    case QEvent::Paint:
        if (watched != parentWidget()) update(static_cast<QPaintEvent*>(event)->rect().translated(
                                           static_cast<QWidget*>(watched)->pos()));
        break;
    default: break;
    }
    return false;
}

void OutlineMirror::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    for (const ShapeControl* shape : shapes_)
        if (shape->isVisibleTo(shape->parentWidget())) drawShapeOutline(p, shape->kind(), QRectF(shape->geometry()));
    if (!lasso_->isVisibleTo(lasso_->parentWidget())) return;
    const QRect dirty = event->rect();
    for (int i = 0; i < lasso_->count(); ++i)
        if (lasso_->lineVisible(i)) {
            const QLineF line = lasso_->line(i).translated(lasso_->pos());
            if (QRectF(line.p1(), line.p2()).normalized().toAlignedRect().adjusted(-3, -3, 3, 3).intersects(dirty))
                drawOutlinedLine(p, line, lasso_->borderWidth());
        }
}
}  // namespace velmoran
