#pragma once
// The conversion window's working picture (Picture1): a rectangle of the
// source picture shown stretched over the whole box. Nothing zoomed is kept:
// a paint renders just the part on screen, and a writer renders the pixels it
// writes, so the box costs the same memory at 10 % as at 1000 %.
//
// Places and sizes are in pixels of the working area and may be fractional,
// as the window computes them; the drawn picture has the box's size rounded
// half to even, and a writer takes its width and height truncated.

#include <QImage>
#include <QWidget>
#include <optional>

#include "convert/stretch_render.h"
#include "platform/picture_box.h"

namespace velmoran::convert {

class ZoomedPicture : public QWidget {
    Q_OBJECT
public:
    explicit ZoomedPicture(QWidget* parent = nullptr);

    double Left() const { return left_; }
    double Top() const { return top_; }
    double Width() const { return width_; }
    double Height() const { return height_; }
    void setLeft(double left) { Move(left, top_, width_, height_); }
    void setTop(double top) { Move(left_, top, width_, height_); }
    void Move(double left, double top, double width, double height);

    // Shows `from` (source pixels) of `source` stretched over the whole box;
    // the source is shared, not copied.
    void showPicture(const QImage& source, const QRectF& from);
    // Shows nothing but the back colour, and no band.
    void Cls();
    bool hasPicture() const { return !stretch_.source.isNull(); }
    void setBackColor(const QColor& c);

    // What is shown: the source, its rectangle and the drawn size.
    const Stretch& stretch() const { return stretch_; }
    // Columns x rows a writer takes: the box's width and height truncated.
    QSize writtenSize() const;
    // The drawn pixels of `area` (box pixels), RGB32; null when nothing is
    // shown there or the memory cannot be had.
    QImage render(const QRect& area) const;
    // The drawn pixel at (x, y) as 0xRRGGBB, or -1 where nothing is drawn.
    int Point(double x, double y) const;

    // The crop band, drawn inverted over the picture; nullopt removes it.
    void setBand(std::optional<QRectF> band);
    std::optional<QRectF> band() const { return band_; }

    void setMousePointer(MousePointer pointer);

signals:
    // As PictureBox: button 1 left, 2 right, 4 middle; x, y in box pixels.
    void MouseDown(int button, int shift, double x, double y);
    void MouseMove(int buttons, int shift, double x, double y);
    void MouseUp(int button, int shift, double x, double y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void applyGeometry();
    void paintBand(QPainter& p) const;

    double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    Stretch stretch_;
    QColor backColor_{Qt::white};
    std::optional<QRectF> band_;
    mutable QImage paintBuffer_;  // reused by paints of the same size
};

}  // namespace velmoran::convert
