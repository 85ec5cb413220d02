#pragma once
// The two picture panes of the main window: a container holding a picture that
// is often larger than it, with a horizontal bar under the container and a
// vertical bar just left of it. Both panes scroll together.

#include <QObject>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <array>

class QScrollBar;
class QWidget;

namespace velmoran {

class PictureBox;

// Range and place of one bar. The maximum may be negative when the picture is
// much smaller than its container; the bar is then hidden.
struct ScrollBarPlan {
    int maximum = 0;
    int largeChange = 1;
    int smallChange = 1;
    QRect geometry;
    bool visible = false;
};

struct ScrollPanePlan {
    ScrollBarPlan horizontal;
    ScrollBarPlan vertical;
};

// The bars for a container (pixels of the window, fractional as the layout
// computes them) holding a picture of `picture` pixels; the bars keep their
// own thickness.
ScrollPanePlan planScrollPane(const QRectF& container, QSizeF picture, int hbarHeight,
                              int vbarWidth);

// Sizes and places the bars of one pane.
void SetupScrollPane(const QRectF& container, QSizeF picture, QScrollBar* hbar, QScrollBar* vbar);
void SetupScrollPane(const PictureBox* container, const PictureBox* picture, QScrollBar* hbar,
                     QScrollBar* vbar);

// What a move of one pane's bar to `value` does: the moved pane's picture goes
// to `ownOffset`; the other pane's bar to `otherValue` (clamped into its
// range, as the two ranges can differ by a pixel) and its picture to
// `otherOffset`, so each picture always matches its own bar.
struct LinkedScroll {
    int ownOffset;
    int otherValue;
    int otherOffset;
};
LinkedScroll linkScroll(int value, int otherMinimum, int otherMaximum);

struct ScrollPane {
    PictureBox* picture = nullptr;
    QScrollBar* hbar = nullptr;
    QScrollBar* vbar = nullptr;
};

// Keeps the two panes scrolled to the same offset: a change of any bar, by the
// program or by the user dragging it, moves both pictures and the other bar.
class LinkedPanes : public QObject {
public:
    LinkedPanes(const ScrollPane& pane0, const ScrollPane& pane1, QObject* parent = nullptr);

private:
    void horizontalChanged(int index, int value);
    void verticalChanged(int index, int value);

    std::array<ScrollPane, 2> panes_;
    bool following_ = false;  // set while the other bar follows, so it does not echo back
};

}  // namespace velmoran
