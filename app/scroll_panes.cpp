#include "app/scroll_panes.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "platform/picture_box.h"

namespace velmoran {
namespace {

// The bar's range beyond its end shows this much of the container's
// background, so the picture's far edge stays clear of the border.
constexpr int kEndMargin = 12;

int roundToInt(double v) {
    const double r = std::nearbyint(v);  // default rounding mode: halves to even
    return static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
}

void applyBar(QScrollBar* bar, const ScrollBarPlan& plan) {
    // A picture much smaller than its container gives a negative maximum; the
    // bar is hidden then and must not push the picture away from the corner.
    bar->setRange(0, std::max(0, plan.maximum));
    bar->setSingleStep(plan.smallChange);
    bar->setPageStep(plan.largeChange);
    bar->setGeometry(plan.geometry);
    bar->setVisible(plan.visible);
}

}  // namespace

ScrollPanePlan planScrollPane(const QRectF& c, QSizeF picture, int hbarHeight, int vbarWidth) {
    const double W = c.width(), H = c.height(), L = c.left(), T = c.top();
    const double w = picture.width(), h = picture.height();
    ScrollPanePlan p;
    p.horizontal.maximum = roundToInt(w - W + kEndMargin);
    p.vertical.maximum = roundToInt(h - H + kEndMargin);
    p.horizontal.largeChange = roundToInt(W) / 10;
    p.vertical.largeChange = roundToInt(H) / 10;
    p.horizontal.geometry =
        QRect(roundToInt(L), roundToInt(T + H + 1), roundToInt(W), hbarHeight);
    p.horizontal.visible = w >= W;
    p.vertical.geometry =
        QRect(roundToInt(L - vbarWidth - 1), roundToInt(T), vbarWidth, roundToInt(H));
    p.vertical.visible = h >= H;
    return p;
}

void SetupScrollPane(const QRectF& container, QSizeF picture, QScrollBar* hbar, QScrollBar* vbar) {
    const ScrollPanePlan plan = planScrollPane(container, picture, hbar->height(), vbar->width());
    applyBar(hbar, plan.horizontal);
    applyBar(vbar, plan.vertical);
}

void SetupScrollPane(const PictureBox* container, const PictureBox* picture, QScrollBar* hbar,
                     QScrollBar* vbar) {
    SetupScrollPane(
        QRectF(container->Left(), container->Top(), container->Width(), container->Height()),
        QSizeF(picture->Width(), picture->Height()), hbar, vbar);
}

LinkedScroll linkScroll(int value, int otherMinimum, int otherMaximum) {
    const int other = std::clamp(value, otherMinimum, std::max(otherMinimum, otherMaximum));
    return LinkedScroll{-value, other, -other};
}

LinkedPanes::LinkedPanes(const ScrollPane& pane0, const ScrollPane& pane1, QObject* parent)
    : QObject(parent), panes_{pane0, pane1} {
    for (int i = 0; i < 2; ++i) {
        // valueChanged covers both a set value and a drag of the thumb.
        connect(panes_[i].hbar, &QScrollBar::valueChanged, this,
                [this, i](int v) { horizontalChanged(i, v); });
        connect(panes_[i].vbar, &QScrollBar::valueChanged, this,
                [this, i](int v) { verticalChanged(i, v); });
    }
}

void LinkedPanes::horizontalChanged(int i, int value) {
    if (following_) return;
    const ScrollPane& own = panes_[i];
    const ScrollPane& other = panes_[1 - i];
    const LinkedScroll s = linkScroll(value, other.hbar->minimum(), other.hbar->maximum());
    own.picture->Move(s.ownOffset, own.picture->Top());
    other.picture->Move(s.otherOffset, other.picture->Top());
    following_ = true;
    other.hbar->setValue(s.otherValue);
    following_ = false;
}

void LinkedPanes::verticalChanged(int i, int value) {
    if (following_) return;
    const ScrollPane& own = panes_[i];
    const ScrollPane& other = panes_[1 - i];
    const LinkedScroll s = linkScroll(value, other.vbar->minimum(), other.vbar->maximum());
    own.picture->Move(own.picture->Left(), s.ownOffset);
    other.picture->Move(other.picture->Left(), s.otherOffset);
    following_ = true;
    other.vbar->setValue(s.otherValue);
    following_ = false;
}

}  // namespace velmoran
