#pragma once
// A picture box with a retained image: every drawing goes into an image the
// box keeps and shows, and that Point, blits and captures read back. Sizes and
// places are in pixels and may be fractional, as the windows compute them; the
// retained image has the client size rounded half to even.

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "codecs/raster.h"
#include "platform/raster_ops.h"

namespace velmoran {

// The toolkit's mouse pointer values.
enum class MousePointer {
    Default = 0,
    Arrow = 1,
    Cross = 2,
    IBeam = 3,
    UpArrow = 10,
    Hourglass = 11,
    Custom = 99,  // the cursor given by setMouseIcon
};

// The Qt cursor that stands for a pointer value (Custom gives the arrow).
QCursor cursorFor(MousePointer pointer);
// The pointer of the whole screen: Hourglass (or any value but Default) shows it
// over every window until Default is set again.
void setScreenMousePointer(MousePointer pointer);
MousePointer screenMousePointer();

// The hourglass over the screen while it lives; the default pointer again
// when it ends, however it ends.
class ScreenHourglass {
public:
    ScreenHourglass() { setScreenMousePointer(MousePointer::Hourglass); }
    ~ScreenHourglass() { setScreenMousePointer(MousePointer::Default); }
    ScreenHourglass(const ScreenHourglass&) = delete;
    ScreenHourglass& operator=(const ScreenHourglass&) = delete;
};

// A colour written in the toolkit's &HBBGGRR form (e.g. 0xE0E0E0, 0xC0FFC0).
QColor colorFromBgr(std::uint32_t bgr);

enum class FillStyle { Solid = 0, Transparent = 1 };
enum class BorderStyle { None = 0, FixedSingle = 1 };
enum class LineShape { Line, Box, FilledBox };  // Line, Line ... B, Line ... BF
enum class StretchMode { Nearest, Smooth };

// Mouse buttons and shift keys as the mouse events give them.
enum MouseButtonBits { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };
enum ShiftBits { kShiftKey = 1, kCtrlKey = 2, kAltKey = 4 };

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // --- Geometry (pixels of the container; fractional values kept) -------
    double Left() const { return left_; }
    double Top() const { return top_; }
    double Width() const { return width_; }    // outer width, border included
    double Height() const { return height_; }  // outer height, border included
    void setLeft(double left);
    void setTop(double top);
    void setWidth(double width);
    void setHeight(double height);
    void Move(double left, double top);
    void Move(double left, double top, double width, double height);
    // The drawing area inside the border.
    double ScaleWidth() const;
    double ScaleHeight() const;

    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle style);
    int borderWidth() const;  // pixels of border on each side

    // --- Assigned picture -------------------------------------------------
    // Assigning a picture (a null image clears it) restarts the retained image
    // with the picture drawn at the top left over the back colour; with
    // AutoSize on, the box first takes the picture's size.
    void setPicture(const QImage& picture);
    void clearPicture() { setPicture(QImage()); }
    const QImage& picture() const { return picture_; }
    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);

    // --- Drawing state ----------------------------------------------------
    QColor backColor() const { return backColor_; }
    void setBackColor(const QColor& c);  // used by Cls and new areas; no clearing
    QColor foreColor() const { return foreColor_; }
    void setForeColor(const QColor& c) { foreColor_ = c; }
    QColor fillColor() const { return fillColor_; }
    void setFillColor(const QColor& c) { fillColor_ = c; }
    FillStyle fillStyle() const { return fillStyle_; }
    void setFillStyle(FillStyle s) { fillStyle_ = s; }
    int drawWidth() const { return drawWidth_; }
    void setDrawWidth(int w) { drawWidth_ = w < 1 ? 1 : w; }
    DrawMode drawMode() const { return drawMode_; }
    void setDrawMode(DrawMode m) { drawMode_ = m; }
    StretchMode stretchMode() const { return stretchMode_; }
    void setStretchMode(StretchMode m) { stretchMode_ = m; }
    // Print position; Cls resets it to (0, 0).
    double currentX() const { return currentX_; }
    double currentY() const { return currentY_; }
    void setCurrentX(double x) { currentX_ = x; }
    void setCurrentY(double y) { currentY_ = y; }

    // --- Drawing into the retained image (box pixels) ----------------------
    // Clears the drawings: back colour, then the assigned picture at the top left.
    void Cls();
    // Draws src (whole, or its source rectangle) stretched into (x, y, w, h);
    // without w and h at its own size.
    void PaintPicture(const QImage& src, double x, double y);
    void PaintPicture(const QImage& src, double x, double y, double w, double h);
    void PaintPicture(const QImage& src, double x, double y, double w, double h, double sx,
                      double sy, double sw, double sh);
    // A line, box outline (filled with FillColor when FillStyle is Solid) or
    // filled box from (x1, y1) to (x2, y2), in `color` or ForeColor, DrawWidth
    // wide, combined by DrawMode. The print position moves to (x2, y2).
    void Line(double x1, double y1, double x2, double y2, std::optional<QColor> color = {},
              LineShape shape = LineShape::Line);
    // A circle or ellipse around (x, y); aspect = height / width (radius is the
    // longer semi-axis). With start and end (radians, counter-clockwise, 0 to
    // the right) an arc; a negative angle adds the radius line at that end
    // (a pie). Closed figures are filled with FillColor when FillStyle is Solid.
    void Circle(double x, double y, double radius, std::optional<QColor> color = {},
                std::optional<double> start = {}, std::optional<double> end = {},
                double aspect = 1.0);
    void PSet(double x, double y, std::optional<QColor> color = {});
    // Prints text at the print position in the box's font and ForeColor; each
    // line break returns to x = 0 one line lower.
    void Print(const QString& text);

    // The pixel at (x, y) as 0xRRGGBB, or -1 outside the image.
    int Point(double x, double y) const;

    // --- Raster operations on the retained image (whole pixels) ------------
    void InvertRect(const QRect& rect);
    // Flood fill with FillColor from (x, y); see velmoran::floodFill.
    bool ExtFloodFill(int x, int y, const QColor& color, FloodFillType type);

    // --- Reading the image back --------------------------------------------
    const QImage& image() const { return image_; }
    int imageWidth() const { return image_.width(); }
    int imageHeight() const { return image_.height(); }
    // 0xRRGGBB, top row first; valid until the next change of the box.
    codecs::Raster captureRaster() const { return rasterView(image_); }
    // The top-left w x h pixels as a new RGB32 image; black beyond the image.
    QImage copyImage(int w, int h) const;

    // --- Mouse pointer -----------------------------------------------------
    MousePointer mousePointer() const { return mousePointer_; }
    void setMousePointer(MousePointer pointer);
    void setMouseIcon(const QCursor& cursor);

    // Shows the retained image again (after changes made by other code).
    void Refresh() { update(); }

    // Blits between boxes' retained images; src may be dest.
    friend void BitBlt(PictureBox& dest, int dx, int dy, int w, int h, const PictureBox& src,
                       int sx, int sy, BlitOp op);

signals:
    // button: the one pressed or released (1 left, 2 right, 4 middle); for
    // MouseMove the set of held buttons. x, y: box pixels, also outside the box
    // while a button is held.
    void MouseDown(int button, int shift, double x, double y);
    void MouseMove(int buttons, int shift, double x, double y);
    void MouseUp(int button, int shift, double x, double y);
    void DblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Placing the widget directly (setGeometry, a layout) updates Left, Top,
    // Width and Height to the whole pixels given (for a hidden widget, once
    // Qt delivers the move and resize, at the latest when it is shown).
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Child widgets are seen only inside the border, as in a window's client
    // area: a child scrolled partly out of view never draws over the border.
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clipChild(QWidget* child) const;
    void clipChildren() const;
    void applyGeometry();
    int containerOffset() const;
    void resizeImage();
    void restartImage();
    QRgb penColor(const std::optional<QColor>& color) const;
    QPointF toBox(const QPointF& widgetPos) const;

    double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    BorderStyle borderStyle_ = BorderStyle::None;
    bool autoSize_ = false;
    QImage picture_;
    QImage image_;
    QColor backColor_{Qt::white};
    QColor foreColor_{Qt::black};
    QColor fillColor_{Qt::black};
    FillStyle fillStyle_ = FillStyle::Transparent;
    int drawWidth_ = 1;
    DrawMode drawMode_ = DrawMode::CopyPen;
    StretchMode stretchMode_ = StretchMode::Nearest;
    double currentX_ = 0, currentY_ = 0;
    MousePointer mousePointer_ = MousePointer::Default;
    QCursor customCursor_;
};

void BitBlt(PictureBox& dest, int dx, int dy, int w, int h, const PictureBox& src, int sx, int sy,
            BlitOp op);

}  // namespace velmoran
