/*
 * A widget that keeps its own canvas: drawing calls change the pixels of `image_` and ask for a
 * repaint, and paintEvent only copies that canvas to the screen inside the border. Position and
 * size are kept as fractions in `left_`, `top_`, `width_` and `height_`; applyGeometry rounds them
 * for the widget, and the move and resize events write back only changes that came from elsewhere.
 * Whenever the inner size changes, resizeImage must bring the canvas along. The border is part of
 * the widget's own area, so child widgets are masked to stay off it, and child boxes and mouse
 * positions are shifted by its width.
 */
#include "platform/picture_box.h"

#include <QChildEvent>
#include <atomic>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmoran {

namespace {

constexpr double kFullTurn = 2 * std::numbers::pi;

std::atomic<MousePointer> g_screenPointer{MousePointer::Default};  // read by watchers on other threads

// Serves both a single button, as in a press, and the set of held buttons, as in a move. Buttons
// other than these three add nothing.
int buttonBits(Qt::MouseButtons buttons)
{
    int bits = 0;
    if (buttons & Qt::LeftButton)
        bits |= kLeftButton;
    if (buttons & Qt::RightButton)
        bits |= kRightButton;
    if (buttons & Qt::MiddleButton)
        bits |= kMiddleButton;
    return bits;
}

int shiftBits(Qt::KeyboardModifiers modifiers)
{
    int bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= kShiftKey;
    if (modifiers & Qt::ControlModifier)
        bits |= kCtrlKey;
    if (modifiers & Qt::AltModifier)
        bits |= kAltKey;
    return bits;
}

int pixelSize(double v) { return std::max(0, roundToPixel(v)); }

// Semi-axes from the radius and aspect (height / width): the radius is the longer one.
std::pair<double, double> semiAxes(double radius, double aspect)
{
    // The sign of both values is dropped. Radius 100 with aspect 0.5 gives 100 x 50, with aspect 2
    // it gives 50 x 100. The division is reached only for an aspect of at least 1, so an aspect of
    // 0 gives a flat ellipse instead of dividing by zero.
    radius = std::abs(radius);
    aspect = std::abs(aspect);
    if (aspect < 1.0)
        return {radius, radius * aspect};
    return {radius / aspect, radius};
}

// Two nested frames of one pixel each, which must add up to the 2 that borderWidth() reports. In
// each frame the bottom and right lines come last and so own the two corners they share with the
// top and left lines.
void drawSunkenBorder(QPainter& p, const QRect& r)
{
    const QRect inner = r.adjusted(1, 1, -1, -1);
    auto frame = [&p](const QRect& f, QColor topLeft, QColor bottomRight) {
        p.setPen(topLeft);
        p.drawLine(f.topLeft(), f.topRight());
        p.drawLine(f.topLeft(), f.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(f.bottomLeft(), f.bottomRight());
        p.drawLine(f.topRight(), f.bottomRight());
    };
    frame(r, QColor(128, 128, 128), QColor(255, 255, 255));
    frame(inner, QColor(64, 64, 64), QColor(212, 208, 200));
}

}  // namespace

QCursor cursorFor(MousePointer pointer)
{
    switch (pointer) {
    case MousePointer::Cross: return QCursor(Qt::CrossCursor);
    case MousePointer::IBeam: return QCursor(Qt::IBeamCursor);
    case MousePointer::UpArrow: return QCursor(Qt::UpArrowCursor);
    case MousePointer::Hourglass: return QCursor(Qt::WaitCursor);
    // Custom also ends as an arrow here, since the custom cursor belongs to a single box and is
    // set in setMousePointer.
    case MousePointer::Default:
    case MousePointer::Arrow:
    case MousePointer::Custom: break;
    }
    return QCursor(Qt::ArrowCursor);
}

// Qt stacks override cursors. The previous one is taken off before a new one is set, so this
// function keeps at most one on the stack, and Default leaves none. Only the stored value may be
// read from other threads; the cursor calls belong to the GUI thread.
void setScreenMousePointer(MousePointer pointer)
{
    if (g_screenPointer != MousePointer::Default)
        QGuiApplication::restoreOverrideCursor();
    g_screenPointer = pointer;
    if (pointer != MousePointer::Default)
        QGuiApplication::setOverrideCursor(cursorFor(pointer));
}

MousePointer screenMousePointer() { return g_screenPointer; }

// Red sits in the lowest byte: 0x0000FF is red and 0xFF0000 is blue. The top byte is ignored.
QColor colorFromBgr(std::uint32_t bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);  // moves are reported without a held button too
    // Tells Qt not to clear the background, so paintEvent has to cover every pixel it is asked
    // for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    applyGeometry();
}

// --- Geometry ---------------------------------------------------------------

void PictureBox::setLeft(double left) { Move(left, top_); }
void PictureBox::setTop(double top) { Move(left_, top); }
void PictureBox::setWidth(double width) { Move(left_, top_, width, height_); }
void PictureBox::setHeight(double height) { Move(left_, top_, width_, height); }

void PictureBox::Move(double left, double top) { Move(left, top, width_, height_); }

// The other setters of position and size end here. The fields are set before applyGeometry so that
// the move and resize events find them in agreement and keep their fractions. resizeImage is
// called directly because a hidden widget gets its resize event only when it is shown; if the
// event came first, the call finds nothing to do.
void PictureBox::Move(double left, double top, double width, double height)
{
    left_ = left;
    top_ = top;
    width_ = std::max(0.0, width);
    height_ = std::max(0.0, height);
    applyGeometry();
    resizeImage();
}

double PictureBox::ScaleWidth() const { return std::max(0.0, width_ - 2 * borderWidth()); }
double PictureBox::ScaleHeight() const { return std::max(0.0, height_ - 2 * borderWidth()); }

int PictureBox::borderWidth() const { return borderStyle_ == BorderStyle::FixedSingle ? 2 : 0; }

// The style is stored first because everything below reads borderWidth(). The outer size stays, so
// a new border takes 2 pixels from each side of the canvas.
void PictureBox::setBorderStyle(BorderStyle style)
{
    borderStyle_ = style;
    applyGeometry();
    resizeImage();
    // Child boxes are placed inside the border.
    for (PictureBox* child : findChildren<PictureBox*>(Qt::FindDirectChildrenOnly))
        child->applyGeometry();
    if (borderWidth() > 0) {
        clipChildren();
    } else {
        // Without a border there is nothing to keep the children off, and the later move and
        // resize events no longer touch their masks.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->clearMask();
    }
}

void PictureBox::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // A child added from its own constructor is not fully built yet, so it is only asked whether
    // it is a widget. The filter then reports its later moves and resizes.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

bool PictureBox::eventFilter(QObject* watched, QEvent* event)
{
    // The filter stays on a child that has moved to another parent, hence the parent check. The
    // event is only observed here and still reaches the child.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched->parent() == this &&
        borderWidth() > 0)
        clipChild(static_cast<QWidget*>(watched));
    return QWidget::eventFilter(watched, event);
}

void PictureBox::clipChild(QWidget* child) const
{
    const int b = borderWidth();
    const QRect own(QPoint(0, 0), child->size());
    // The area inside the border, in the child's coordinates. In a 100 x 100 box with a border of
    // 2, a 20 x 20 child at (90, 10) may show up to x = 98, so its mask is the left 8 columns.
    const QRect inside = rect().adjusted(b, b, -b, -b).translated(-child->pos()) & own;
    if (inside == own) {
        if (!child->mask().isEmpty())
            child->clearMask();
    } else if (inside.isEmpty()) {
        // An empty mask would show the whole child: one pixel outside it
        // shows none of it.
        child->setMask(QRegion(-1, -1, 1, 1));
    } else {
        child->setMask(QRegion(inside));
    }
}

void PictureBox::clipChildren() const
{
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        clipChild(child);
}

// Only a direct parent that is itself a PictureBox shifts the position; in any other parent
// `left_` and `top_` count from the parent's corner.
int PictureBox::containerOffset() const
{
    const auto* container = qobject_cast<const PictureBox*>(parentWidget());
    return container ? container->borderWidth() : 0;
}

void PictureBox::applyGeometry()
{
    const int offset = containerOffset();
    // Qt limits widget sizes to QWIDGETSIZE_MAX. Only the widget is capped; the fields keep the
    // larger value.
    setGeometry(roundToPixel(left_) + offset, roundToPixel(top_) + offset,
                std::min(pixelSize(width_), QWIDGETSIZE_MAX),
                std::min(pixelSize(height_), QWIDGETSIZE_MAX));
}

void PictureBox::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    const int offset = containerOffset();
    // A position that matches the rounded field came from applyGeometry, and the field keeps its
    // fraction. Any other position was set from outside, for instance by a layout, and replaces
    // the field.
    if (x() != roundToPixel(left_) + offset)
        left_ = x() - offset;
    if (y() != roundToPixel(top_) + offset)
        top_ = y() - offset;
}

void PictureBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (borderWidth() > 0)
        clipChildren();
    // Compared with the same cap as in applyGeometry; without it a box wider than the limit would
    // lose its stored width.
    if (width() != std::min(pixelSize(width_), QWIDGETSIZE_MAX))
        width_ = width();
    if (height() != std::min(pixelSize(height_), QWIDGETSIZE_MAX))
        height_ = height();
    resizeImage();
}

// Keeps the drawings at the top left; new areas show the back colour and picture.
void PictureBox::resizeImage()
{
    const int w = pixelSize(ScaleWidth()), h = pixelSize(ScaleHeight());
    if (w == image_.width() && h == image_.height())
        return;
    // This shares the old pixels and keeps them alive while restartImage replaces `image_`, so the
    // drawings can be copied back over the fresh canvas.
    const QImage old = image_;
    restartImage();
    bitBlt(image_, 0, 0, old.width(), old.height(), old, 0, 0, BlitOp::Copy);
    update();
}

// Drops all drawings and starts again from the back colour and the picture. Callers that want to
// keep the drawings must hold the old image themselves, as resizeImage does.
void PictureBox::restartImage()
{
    const QSize size(pixelSize(ScaleWidth()), pixelSize(ScaleHeight()));
    // A picture that fills the box exactly is shown as it is: the box shares
    // its pixels, and a drawing into the box copies them first.
    if (picture_.size() == size && picture_.format() == QImage::Format_RGB32) {
        image_ = picture_;
        return;
    }
    // Otherwise the canvas of the same size is reused when the box alone holds it.
    if (image_.size() == size && image_.format() == QImage::Format_RGB32 && image_.isDetached())
        image_.fill(backColor_.rgb());
    else
        image_ = makeCanvas(size.width(), size.height(), backColor_);
    // A painter cannot work on a null image, so both images are checked first.
    if (!image_.isNull() && !picture_.isNull()) {
        QPainter p(&image_);
        p.drawImage(0, 0, picture_);
    }
}

// --- Picture ----------------------------------------------------------------

void PictureBox::setPicture(const QImage& picture)
{
    picture_ = picture;
    // With a border, a 100 x 50 picture makes the box 104 x 54, which leaves exactly 100 x 50
    // inside, so restartImage can share the picture's pixels if it is RGB32. Taking the picture
    // away keeps the present size.
    const bool resize = autoSize_ && !picture_.isNull();
    if (resize) {
        const int b = 2 * borderWidth();
        width_ = picture_.width() + b;
        height_ = picture_.height() + b;
    }
    // The image gets its new size before the widget does, so the resize
    // finds nothing left to carry over.
    restartImage();
    if (resize)
        applyGeometry();
    update();
}

// Turning it on fits the box to a picture already set, and drawings are carried over by Move.
// Turning it off leaves the size as it is.
void PictureBox::setAutoSize(bool on)
{
    autoSize_ = on;
    if (on && !picture_.isNull()) {
        const int b = 2 * borderWidth();
        Move(left_, top_, picture_.width() + b, picture_.height() + b);
    }
}

void PictureBox::setBackColor(const QColor& c)
{
    // The canvas keeps its pixels; the new colour enters it the next time restartImage runs, as in
    // Cls.
    backColor_ = c;
    update();
}

// --- Drawing ----------------------------------------------------------------

QRgb PictureBox::penColor(const std::optional<QColor>& color) const
{
    return color.value_or(foreColor_).rgb();
}

void PictureBox::Cls()
{
    restartImage();
    currentX_ = currentY_ = 0;
    update();
}

void PictureBox::PaintPicture(const QImage& src, double x, double y)
{
    PaintPicture(src, x, y, src.width(), src.height());
}

void PictureBox::PaintPicture(const QImage& src, double x, double y, double w, double h)
{
    PaintPicture(src, x, y, w, h, 0, 0, src.width(), src.height());
}

void PictureBox::PaintPicture(const QImage& src, double x, double y, double w, double h,
                              double sx, double sy, double sw, double sh)
{
    stretchDraw(image_, QRectF(x, y, w, h), src, QRectF(sx, sy, sw, sh),
                stretchMode_ == StretchMode::Smooth);
    update();
}

// Draws a line or a box with corners (x1, y1) and (x2, y2). The second point becomes the current
// position, where Print goes on.
void PictureBox::Line(double x1, double y1, double x2, double y2, std::optional<QColor> color,
                      LineShape shape)
{
    const QRgb pen = penColor(color);
    const QPoint a(roundToPixel(x1), roundToPixel(y1));
    const QPoint b(roundToPixel(x2), roundToPixel(y2));
    if (shape == LineShape::Line) {
        // A thin line runs between the rounded points, while a thicker one is built as a mask from
        // the unrounded ones.
        if (drawWidth_ <= 1)
            drawThinLine(image_, a, b, pen, drawMode_);
        else
            applyMask(image_, lineMask(QPointF(x1, y1), QPointF(x2, y2), drawWidth_), pen,
                      drawMode_);
    } else {
        const CoverageMask outline = boxOutlineMask(a, b, drawWidth_);
        // A box is filled either because the shape asks for it, in the pen colour, or because the
        // fill style is solid, in the fill colour. The shape wins when both apply. The outline is
        // drawn after the inside.
        const bool filled = shape == LineShape::FilledBox || fillStyle_ == FillStyle::Solid;
        if (filled) {
            const QRgb inside = shape == LineShape::FilledBox ? pen : fillColor_.rgb();
            applyMask(image_, boxInteriorMask(a, b, drawWidth_), inside, drawMode_);
        }
        applyMask(image_, outline, pen, drawMode_);
    }
    currentX_ = x2;
    currentY_ = y2;
    update();
}

void PictureBox::Circle(double x, double y, double radius, std::optional<QColor> color,
                        std::optional<double> start, std::optional<double> end, double aspect)
{
    EllipseShape shape;
    shape.centre = QPointF(x, y);
    std::tie(shape.radiusX, shape.radiusY) = semiAxes(radius, aspect);
    if (start || end) {
        // Angles are in radians, and a missing one stands for the start or end of a full turn. A
        // negative sign only asks for a line to the centre; the angle itself is the absolute
        // value. Zero has no such sign, so it cannot ask for that line.
        const double s = start.value_or(0.0), e = end.value_or(kFullTurn);
        shape.full = false;
        shape.lineToCentreFromStart = s < 0;
        shape.lineToCentreFromEnd = e < 0;
        shape.start = std::fmod(std::abs(s), kFullTurn);
        // The sweep is brought into the range above 0 up to a full turn. From 3 to 1 the
        // difference is -2, which becomes about 4.28, so the arc passes through angle 0. Equal
        // angles give a full turn rather than nothing.
        double sweep = std::fmod(std::abs(e) - shape.start, kFullTurn);
        if (sweep <= 0)
            sweep += kFullTurn;
        shape.sweep = sweep;
    }
    // Built before the inside is filled, because the fill takes this mask as well.
    const CoverageMask outline = ellipseOutlineMask(shape, drawWidth_);
    if (fillStyle_ == FillStyle::Solid)
        applyMask(image_, ellipseInteriorMask(shape), fillColor_.rgb(), drawMode_, &outline);
    applyMask(image_, outline, penColor(color), drawMode_);
    // The current position becomes the centre, not a point on the outline.
    currentX_ = x;
    currentY_ = y;
    update();
}

void PictureBox::PSet(double x, double y, std::optional<QColor> color)
{
    const QPointF at(x, y);
    // A line whose two ends coincide, so the point grows with the draw width.
    applyMask(image_, lineMask(at, at, drawWidth_), penColor(color), drawMode_);
    currentX_ = x;
    currentY_ = y;
    update();
}

void PictureBox::Print(const QString& text)
{
    if (image_.isNull())
        return;
    QPainter p(&image_);
    p.setFont(font());
    p.setPen(foreColor_);
    const QFontMetricsF metrics(font());
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // `currentY_` is the top of the text line, while drawText expects the baseline, hence the
        // ascent.
        p.drawText(QPointF(currentX_, currentY_ + metrics.ascent()), lines[i]);
        // Each line break returns to x = 0 one line lower. After the last line the position stays
        // behind its text, so the next Print continues there. Text that ends in a line break has
        // an empty last line, so the next Print starts on a new line.
        if (i + 1 < lines.size()) {
            currentX_ = 0;
            currentY_ += metrics.height();
        } else {
            currentX_ += metrics.horizontalAdvance(lines[i]);
        }
    }
    update();
}

// Returns 0xRRGGBB, with red in the high byte, unlike the order colorFromBgr takes. The alpha bits
// are masked off, so white is 0xFFFFFF and cannot be mistaken for the -1 that stands for a point
// outside the canvas.
int PictureBox::Point(double x, double y) const
{
    const int px = roundToPixel(x), py = roundToPixel(y);
    if (px < 0 || py < 0 || px >= image_.width() || py >= image_.height())
        return -1;
    return static_cast<int>(image_.pixel(px, py) & 0xFFFFFF);
}

// --- Raster operations ----------------------------------------------------------

void PictureBox::InvertRect(const QRect& rect)
{
    invertRect(image_, rect);
    update();
}

bool PictureBox::ExtFloodFill(int x, int y, const QColor& color, FloodFillType type)
{
    // `color` and `type` steer where the fill spreads; the paint itself is the box's fill colour.
    const bool filled = floodFill(image_, x, y, color.rgb(), type, fillColor_.rgb());
    update();
    return filled;
}

QImage PictureBox::copyImage(int w, int h) const
{
    QImage out = makeCanvas(w, h, Qt::black);
    bitBlt(out, 0, 0, w, h, image_, 0, 0, BlitOp::Copy);
    return out;
}

void BitBlt(PictureBox& dest, int dx, int dy, int w, int h, const PictureBox& src, int sx, int sy,
            BlitOp op)
{
    // Works on the two canvases, so borders and child widgets are neither copied nor overwritten.
    // Only the destination needs a repaint.
    bitBlt(dest.image_, dx, dy, w, h, src.image_, sx, sy, op);
    dest.update();
}

// --- Mouse pointer ----------------------------------------------------------------

void PictureBox::setMousePointer(MousePointer pointer)
{
    mousePointer_ = pointer;
    // Without a cursor of its own the box shows the one of its parent.
    if (pointer == MousePointer::Default)
        unsetCursor();
    else if (pointer == MousePointer::Custom)
        setCursor(customCursor_);
    else
        setCursor(cursorFor(pointer));
}

void PictureBox::setMouseIcon(const QCursor& cursor)
{
    customCursor_ = cursor;
    // With any other pointer the cursor is only stored, and setMousePointer applies it once Custom
    // is chosen.
    if (mousePointer_ == MousePointer::Custom)
        setCursor(customCursor_);
}

// --- Events -----------------------------------------------------------------------

void PictureBox::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setClipRegion(event->region());
    // Covers the whole widget first, as the opaque attribute demands: a canvas smaller than the
    // box would otherwise leave old pixels on the screen. The border comes last, around the
    // canvas.
    p.fillRect(rect(), backColor_);
    const int b = borderWidth();
    p.drawImage(b, b, image_);
    if (b > 0)
        drawSunkenBorder(p, rect());
}

QPointF PictureBox::toBox(const QPointF& widgetPos) const
{
    // Positions count from the canvas corner, so they match the drawing coordinates. Over the left
    // or top border they are negative.
    const double b = borderWidth();
    return widgetPos - QPointF(b, b);
}

void PictureBox::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = toBox(event->position());
    emit MouseDown(buttonBits(event->button()), shiftBits(event->modifiers()), at.x(), at.y());
}

void PictureBox::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = toBox(event->position());
    // A move reports all the buttons held, 0 when there are none, while press and release report
    // the one button that changed.
    emit MouseMove(buttonBits(event->buttons()), shiftBits(event->modifiers()), at.x(), at.y());
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = toBox(event->position());
    emit MouseUp(buttonBits(event->button()), shiftBits(event->modifiers()), at.x(), at.y());
}

// The second press of a double click reports DblClick instead of MouseDown.
void PictureBox::mouseDoubleClickEvent(QMouseEvent*) { emit DblClick(); }

}  // namespace velmoran
