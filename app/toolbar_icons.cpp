// The toolbar's icons, drawn in code on a 32 x 32 grid.

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/main_toolbar.h"

namespace velmoran {
namespace {

constexpr int kSize = 32;

// A small landscape: sky, sun and a green hill, inside `r`.
void drawLandscape(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(40, 60, 110), 1.5));
    p.setBrush(QColor(150, 200, 255));
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 0));
    p.drawEllipse(QPointF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.32),
                  r.width() * 0.12, r.width() * 0.12);
    QPainterPath hill;
    hill.moveTo(r.left() + 1, r.bottom());
    hill.lineTo(r.left() + r.width() * 0.45, r.top() + r.height() * 0.45);
    hill.lineTo(r.left() + r.width() * 0.7, r.top() + r.height() * 0.7);
    hill.lineTo(r.left() + r.width() * 0.85, r.top() + r.height() * 0.55);
    hill.lineTo(r.right() - 1, r.bottom());
    hill.closeSubpath();
    p.setBrush(QColor(40, 160, 60));
    p.drawPath(hill);
}

void drawOpen(QPainter& p) {
    drawLandscape(p, QRectF(9, 3, 20, 16));
    p.setPen(QPen(QColor(150, 100, 0), 1.5));
    p.setBrush(QColor(250, 200, 60));
    QPainterPath folder;
    folder.moveTo(2, 12);
    folder.lineTo(9, 12);
    folder.lineTo(11, 15);
    folder.lineTo(26, 15);
    folder.lineTo(23, 29);
    folder.lineTo(2, 29);
    folder.closeSubpath();
    p.drawPath(folder);
}

void drawBatch(QPainter& p) {
    drawLandscape(p, QRectF(10, 2, 18, 13));
    drawLandscape(p, QRectF(6, 6, 18, 13));
    drawLandscape(p, QRectF(2, 10, 18, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 30));
    QPainterPath arrow;  // pointing down: made smaller
    arrow.moveTo(24, 18);
    arrow.lineTo(29, 18);
    arrow.lineTo(29, 24);
    arrow.lineTo(31, 24);
    arrow.lineTo(26.5, 30);
    arrow.lineTo(22, 24);
    arrow.lineTo(24, 24);
    arrow.closeSubpath();
    p.drawPath(arrow);
}

void drawSave(QPainter& p) {
    p.setPen(QPen(QColor(20, 40, 90), 1.5));
    p.setBrush(QColor(50, 90, 180));
    p.drawRoundedRect(QRectF(3, 3, 26, 26), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 3, 16, 10));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(8, 18, 16, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 40, 90));
    p.drawRect(QRectF(18, 5, 3, 6));
}

void drawConvert(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    QPen pen(QColor(0, 130, 60), 3.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(QRectF(5, 5, 22, 22), 30 * 16, 150 * 16);
    pen.setColor(QColor(30, 90, 200));
    p.setPen(pen);
    p.drawArc(QRectF(5, 5, 22, 22), 210 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 130, 60));
    p.drawPolygon(QPolygonF({QPointF(2, 13), QPointF(10, 13), QPointF(6, 19)}));
    p.setBrush(QColor(30, 90, 200));
    p.drawPolygon(QPolygonF({QPointF(22, 19), QPointF(30, 19), QPointF(26, 13)}));
}

void drawAnnouncements(QPainter& p) {
    p.setPen(QPen(QColor(90, 70, 20), 1.5));
    p.setBrush(QColor(255, 250, 220));
    p.drawRect(QRectF(5, 2, 22, 28));
    p.setPen(QPen(QColor(120, 120, 120), 1.5));
    for (int y = 8; y <= 24; y += 5) p.drawLine(QPointF(9, y), QPointF(23, y));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 40));
    p.drawEllipse(QPointF(24, 25), 6, 6);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(23, 20.5, 2, 5));
    p.drawRect(QRectF(23, 27, 2, 2));
}

void drawHelp(QPainter& p) {
    p.setPen(QPen(QColor(20, 60, 140), 1.5));
    p.setBrush(QColor(60, 120, 220));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    QPen pen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath mark;
    mark.moveTo(11, 12);
    mark.cubicTo(11, 5, 22, 5, 21, 12);
    mark.cubicTo(20.5, 16, 16, 16, 16, 20);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 25), 2.2, 2.2);
}

void drawExit(QPainter& p) {
    p.setPen(QPen(QColor(120, 20, 20), 1.5));
    p.setBrush(QColor(220, 50, 50));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    QPen pen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(8.5, 9, 15, 15), 120 * 16, 300 * 16);
    p.drawLine(QPointF(16, 6.5), QPointF(16, 15));
}

}  // namespace

QIcon toolbarIcon(ToolbarAction action) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (action) {
    case ToolbarAction::OpenPicture: drawOpen(p); break;
    case ToolbarAction::BatchPanel: drawBatch(p); break;
    case ToolbarAction::SavePicture: drawSave(p); break;
    case ToolbarAction::Conversion: drawConvert(p); break;
    case ToolbarAction::Announcements: drawAnnouncements(p); break;
    case ToolbarAction::Help: drawHelp(p); break;
    case ToolbarAction::Exit: drawExit(p); break;
    case ToolbarAction::None: break;
    }
    p.end();
    return QIcon(pixmap);
}

QIcon programIcon() { return toolbarIcon(ToolbarAction::BatchPanel); }

}  // namespace velmoran
