#include "convert/zoomed_picture.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "convert/zoom_geometry.h"
#include "platform/raster_ops.h"

namespace velmoran::convert {

namespace {

int buttonBits(Qt::MouseButtons buttons) {
    return (buttons & Qt::LeftButton ? kLeftButton : 0) | (buttons & Qt::RightButton ? kRightButton : 0) |
           (buttons & Qt::MiddleButton ? kMiddleButton : 0);
}

int shiftBits(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? kShiftKey : 0) | (m & Qt::ControlModifier ? kCtrlKey : 0) |
           (m & Qt::AltModifier ? kAltKey : 0);
}

int widgetSize(double v) { return std::clamp(roundToPixel(v), 0, QWIDGETSIZE_MAX); }

}  // namespace

ZoomedPicture::ZoomedPicture(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZoomedPicture::Move(double left, double top, double width, double height) {
    left_ = left;
    top_ = top;
    width_ = std::max(0.0, width);
    height_ = std::max(0.0, height);
    stretch_.drawn = QSize(widgetSize(width_), widgetSize(height_));
    applyGeometry();
    update();
}

void ZoomedPicture::applyGeometry() {
    const auto* container = qobject_cast<const PictureBox*>(parentWidget());
    const int offset = container ? container->borderWidth() : 0;
    setGeometry(roundToPixel(left_) + offset, roundToPixel(top_) + offset, stretch_.drawn.width(),
                stretch_.drawn.height());
    // A picture larger than the viewport is seen only inside it, never in the
    // strips between the viewport and the scroll bars.
    const QRect own(QPoint(0, 0), size());
    const QRect inside = QRect(offset, offset, kViewportWidth, kViewportHeight).translated(-pos()) & own;
    if (inside == own)
        clearMask();
    else
        setMask(inside.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(inside));
}

void ZoomedPicture::showPicture(const QImage& source, const QRectF& from) {
    stretch_.source = source;
    stretch_.from = from;
    band_.reset();
    update();
}

void ZoomedPicture::Cls() {
    stretch_.source = QImage();
    stretch_.from = QRectF();
    band_.reset();
    update();
}

void ZoomedPicture::setBackColor(const QColor& c) {
    backColor_ = c;
    update();
}

QSize ZoomedPicture::writtenSize() const {
    return QSize(static_cast<int>(std::floor(width_)), static_cast<int>(std::floor(height_)))
        .boundedTo(stretch_.drawn);
}

QImage ZoomedPicture::render(const QRect& area) const {
    if (!hasPicture()) return {};
    return renderStretch(stretch_, area);
}

int ZoomedPicture::Point(double x, double y) const {
    const QImage one = render(QRect(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), 1, 1));
    return one.isNull() ? -1 : static_cast<int>(one.pixel(0, 0) & 0xFFFFFF);
}

void ZoomedPicture::setBand(std::optional<QRectF> band) {
    band_ = band;
    update();
}

void ZoomedPicture::setMousePointer(MousePointer pointer) { setCursor(cursorFor(pointer)); }

void ZoomedPicture::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect seen = event->rect() & QRect(QPoint(0, 0), stretch_.drawn);
    if (hasPicture() && renderStretchInto(stretch_, seen, paintBuffer_))
        p.drawImage(seen.topLeft(), paintBuffer_);
    else
        p.fillRect(event->rect(), backColor_);
    paintBand(p);
}

// The band's outline pixels, each inverted once (corners included).
void ZoomedPicture::paintBand(QPainter& p) const {
    if (!band_) return;
    const QPoint a(roundToPixel(band_->left()), roundToPixel(band_->top()));
    const QPoint b(roundToPixel(band_->right()), roundToPixel(band_->bottom()));
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor white(Qt::white);
    p.fillRect(QRect(a.x(), a.y(), b.x() - a.x() + 1, 1), white);
    if (b.y() > a.y()) p.fillRect(QRect(a.x(), b.y(), b.x() - a.x() + 1, 1), white);
    if (b.y() - a.y() > 1) {
        p.fillRect(QRect(a.x(), a.y() + 1, 1, b.y() - a.y() - 1), white);
        if (b.x() > a.x()) p.fillRect(QRect(b.x(), a.y() + 1, 1, b.y() - a.y() - 1), white);
    }
}

void ZoomedPicture::mousePressEvent(QMouseEvent* e) {
    emit MouseDown(buttonBits(e->button()), shiftBits(e->modifiers()), e->position().x(), e->position().y());
}

void ZoomedPicture::mouseMoveEvent(QMouseEvent* e) {
    emit MouseMove(buttonBits(e->buttons()), shiftBits(e->modifiers()), e->position().x(), e->position().y());
}

void ZoomedPicture::mouseReleaseEvent(QMouseEvent* e) {
    emit MouseUp(buttonBits(e->button()), shiftBits(e->modifiers()), e->position().x(), e->position().y());
}

// The second press of a double click is not a second press of the tools.
void ZoomedPicture::mouseDoubleClickEvent(QMouseEvent*) {}

}  // namespace velmoran::convert
