#include "convert/tool_icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmoran::convert {

namespace {

const QColor kInk(0x1f, 0x3f, 0x9f);
const QColor kCancel(0xd0, 0x20, 0x20);

// Two crop marks around a small picture, on a 32-unit grid.
void paintCropMarks(QPainter& p) {
    p.fillRect(QRectF(9, 9, 14, 14), QColor(0xa8, 0xd0, 0xf0));
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPolyline(QPolygonF({QPointF(9, 2), QPointF(9, 23), QPointF(30, 23)}));
    p.drawPolyline(QPolygonF({QPointF(2, 9), QPointF(23, 9), QPointF(23, 30)}));
}

void paintMagnifier(QPainter& p) {
    p.setPen(QPen(QColor(0x60, 0x40, 0x20), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(29, 29));
    p.setPen(QPen(kInk, 3));
    p.setBrush(QColor(0xe8, 0xf4, 0xff));
    p.drawEllipse(QPointF(13, 13), 9, 9);
    p.setPen(QPen(kInk, 2.5));
    p.drawLine(QPointF(9, 13), QPointF(17, 13));
    p.drawLine(QPointF(13, 9), QPointF(13, 17));
}

void paintCancelCross(QPainter& p) {
    p.setPen(QPen(kCancel, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 18), QPointF(30, 30));
    p.drawLine(QPointF(30, 18), QPointF(18, 30));
}

void paintHelp(QPainter& p) {
    p.setPen(QPen(kInk.darker(130), 1.5));
    p.setBrush(kInk);
    p.drawEllipse(QPointF(16, 16), 14, 14);
    QFont f = p.font();
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("?"));
}

}  // namespace

QPixmap drawToolIcon(ToolIcon icon, QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() / 32.0, size.height() / 32.0);
    switch (icon) {
    case ToolIcon::Crop: paintCropMarks(p); break;
    case ToolIcon::CropCancel:
        paintCropMarks(p);
        paintCancelCross(p);
        break;
    case ToolIcon::Zoom: paintMagnifier(p); break;
    case ToolIcon::ZoomCancel:
        paintMagnifier(p);
        paintCancelCross(p);
        break;
    case ToolIcon::Help: paintHelp(p); break;
    }
    return pm;
}

ImageButton::ImageButton(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Click();
    QLabel::mouseReleaseEvent(event);
}

}  // namespace velmoran::convert
