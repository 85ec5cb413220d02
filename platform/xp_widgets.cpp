#include "platform/xp_widgets.h"

#include <QPainter>
#include <QPainterPath>

namespace velmoran {

XPButton::XPButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #003c74; border-radius: 3px;"
        " background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #ffffff, stop:1 #d6d0c5);"
        " padding: 2px 6px; }"
        "QPushButton:hover { border-color: #f8b330; }"
        "QPushButton:pressed { background: #e3e0d6; }"
        "QPushButton:disabled { color: #a0a0a0; border-color: #c0c0c0; }"));
    connect(this, &QPushButton::clicked, this, &XPButton::Click);
}

XPFrame::XPFrame(const QString& caption, QWidget* parent) : QFrame(parent), caption_(caption) {}

void XPFrame::setCaption(const QString& c) {
    caption_ = c;
    update();
}

void XPFrame::setCaptionColor(const QColor& c) {
    captionColor_ = c;
    update();
}

void XPFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    const int top = caption_.isEmpty() ? 1 : fm.height() / 2;
    QRectF box(0.5, top + 0.5, width() - 1.0, height() - top - 1.0);
    p.setPen(QColor(0xd0, 0xd0, 0xbf));
    p.drawRoundedRect(box, 4, 4);
    if (caption_.isEmpty()) return;
    const int textWidth = fm.horizontalAdvance(caption_) + 6;
    QRect textRect(9, 0, textWidth, fm.height());
    p.fillRect(textRect, palette().window());
    p.setPen(captionColor_);
    p.drawText(textRect, Qt::AlignCenter, caption_);
}

XPRadioButton::XPRadioButton(const QString& caption, QWidget* parent)
    : QRadioButton(caption, parent) {
    connect(this, &QRadioButton::clicked, this, &XPRadioButton::Click);
}

}  // namespace velmoran
