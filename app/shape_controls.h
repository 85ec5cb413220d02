#pragma once
// Outline controls laid over a picture box: a rectangle, rounded rectangle or
// oval shape, and a line between two points. They draw a white dotted outline,
// have no fill and let the mouse through to the picture below.

#include <QColor>
#include <QLineF>
#include <QWidget>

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

class LineControl : public QWidget {
public:
    explicit LineControl(QWidget* parent = nullptr);
    // End points in pixels of the parent.
    void setLine(const QLineF& line);
    QLineF line() const { return line_; }
    int borderWidth() const { return borderWidth_; }
    void setBorderWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    QLineF line_;
    int borderWidth_ = 2;
};

}  // namespace velmoran
