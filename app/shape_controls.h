#pragma once
// Outline controls laid over a picture box: a rectangle, rounded rectangle or
// oval shape, and the lines of a lasso. They draw a black dash over a white
// line, which shows on any picture, have no fill and let the mouse through to
// the picture below. A mirror shows the same outlines over another box.

#include <QColor>
#include <QLineF>
#include <QWidget>

class QPainter;

#include <vector>

namespace velmoran {

class ShapeControl : public QWidget {
public:
    enum class Kind { Rectangle, RoundedRectangle, Oval };
    ShapeControl(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
};

// The outline of `kind` filling `box`, and one outlined lasso line.
void drawShapeOutline(QPainter& painter, ShapeControl::Kind kind, const QRectF& box);
void drawOutlinedLine(QPainter& painter, const QLineF& line, int width);

// The lasso's lines over a picture box: the line control array as data, drawn
// by one widget that covers its parent, so that a lasso of many thousands of
// lines stays quick. Index 0 is the designed first line and is never unloaded.
class LassoLines : public QWidget {
public:
    explicit LassoLines(QWidget* parent = nullptr);

    int count() const { return static_cast<int>(lines_.size()); }  // the first line included
    QLineF line(int index) const { return lines_.at(index).line; }
    bool lineVisible(int index) const { return lines_.at(index).visible; }
    int visibleCount() const { return visibleCount_; }

    // Moves line `index` (pixels of the parent).
    void setLine(int index, const QLineF& line);
    void setLineVisible(int index, bool visible);
    // Loads one more line, as a copy of the first one placed at `line`, shown.
    void load(const QLineF& line);
    // Unloads every line but the first.
    void unloadExtra();
    void hideAll();
    int borderWidth() const { return 2; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Entry {
        QLineF line;
        bool visible = false;
    };
    QRect area(const QLineF& line) const;
    void changed(const QLineF& line);

    std::vector<Entry> lines_;
    int visibleCount_ = 0;
};

// The outlines of `shapes` and `lasso` (children of one picture box) drawn
// again over the box this covers, at the same places: a drag over either
// pane shows its outline on both. Follows every change of the originals.
class OutlineMirror : public QWidget {
public:
    OutlineMirror(std::vector<ShapeControl*> shapes, LassoLines* lasso, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ShapeControl*> shapes_;
    LassoLines* lasso_;
};

}  // namespace velmoran
