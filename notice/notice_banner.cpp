/*
 * Paints a banner of the requested size in three layers. drawNoticeBanner runs them in order on
 * one painter: the dark band over the whole pixmap, the ribbon over its lower edge, and the emblem
 * at the left. Ribbon and emblem both depend on kRibbonFromBottom, so changing it shifts the
 * ribbon's edge and resizes the emblem to match.
 */
#include "notice/notice_banner.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace velmoran {
namespace {

// The version line sits on the light ribbon; the title on the dark band.
constexpr double kRibbonFromBottom = 19.0;

void drawBand(QPainter& p, QSizeF s) {
    QLinearGradient dark(0, 0, s.width(), 0);
    dark.setColorAt(0.0, QColor(0x0b, 0x25, 0x52));
    dark.setColorAt(0.6, QColor(0x17, 0x4a, 0x8c));
    dark.setColorAt(1.0, QColor(0x1d, 0x6f, 0x9e));
    p.fillRect(QRectF(QPointF(0, 0), s), dark);

    // Soft rings on the right give the band some depth.
    p.setPen(QPen(QColor(255, 255, 255, 28), 2));
    // The radii are 30, 52, 74, 96 and 118. The painter still has no brush here, so only outlines
    // are drawn; after drawRibbon they would be filled.
    for (int i = 0; i < 5; ++i) {
        const double r = 30 + i * 22;
        p.drawEllipse(QPointF(s.width() - 60, s.height() * 0.25), r, r);
    }
}

void drawRibbon(QPainter& p, QSizeF s) {
    const double top = s.height() - kRibbonFromBottom;
    QPainterPath wave;
    // For a height of 78, top is 59. The points that shape the curve lie within 6 pixels of top,
    // so the wavy edge does too.
    wave.moveTo(0, top + 6);
    wave.cubicTo(s.width() * 0.25, top - 6, s.width() * 0.45, top + 2, s.width() * 0.55, top);
    wave.cubicTo(s.width() * 0.75, top - 3, s.width() * 0.9, top + 4, s.width(), top - 2);
    wave.lineTo(s.width(), s.height());
    wave.lineTo(0, s.height());
    wave.closeSubpath();
    QLinearGradient light(0, top, 0, s.height());
    light.setColorAt(0.0, QColor(0xf4, 0xf8, 0xff));
    light.setColorAt(1.0, QColor(0xdc, 0xe6, 0xf4));
    p.setPen(QPen(QColor(0x7f, 0xb2, 0xe5), 1.5));
    p.setBrush(light);
    p.drawPath(wave);
}

// A framed landscape with an arrow pointing inwards: a picture made smaller.
void drawEmblem(QPainter& p, QSizeF s) {
    // A height of 78 gives 78 - 19 - 20 = 39, a frame from y 16 to 55. Heights of 39 or less leave
    // no room for the picture.
    const double h = s.height() - kRibbonFromBottom - 20;
    const QRectF frame(24, 16, h * 1.35, h);
    p.setPen(QPen(QColor(0xe8, 0xf0, 0xff), 2));
    p.setBrush(QColor(0x2a, 0x5d, 0x9f));
    p.drawRoundedRect(frame, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd2, 0x4a));
    p.drawEllipse(QPointF(frame.right() - h * 0.3, frame.top() + h * 0.3), h * 0.13, h * 0.13);
    QPainterPath hills;
    hills.moveTo(frame.left() + 2, frame.bottom() - 2);
    hills.lineTo(frame.left() + frame.width() * 0.35, frame.top() + h * 0.4);
    hills.lineTo(frame.left() + frame.width() * 0.55, frame.top() + h * 0.65);
    hills.lineTo(frame.left() + frame.width() * 0.7, frame.top() + h * 0.5);
    hills.lineTo(frame.right() - 2, frame.bottom() - 2);
    hills.closeSubpath();
    p.setBrush(QColor(0x5c, 0xc0, 0x7a));
    p.drawPath(hills);

    const double x = frame.right() + 10;
    const double y = frame.center().y();
    p.setPen(QPen(QColor(0xe8, 0xf0, 0xff), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(x + 24, y), QPointF(x, y));
    p.drawPolyline(QPolygonF{QPointF(x + 8, y - 8), QPointF(x, y), QPointF(x + 8, y + 8)});
}

}  // namespace

QPixmap drawNoticeBanner(QSize size) {
    QPixmap banner(size);
    QPainter p(&banner);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF s(size);
    // Must come first: a new pixmap has undefined content, and the opaque gradient covers all of
    // it.
    drawBand(p, s);
    drawRibbon(p, s);
    drawEmblem(p, s);
    return banner;
}

}  // namespace velmoran
