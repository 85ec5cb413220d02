#pragma once
// The conversion window's tool icons, drawn in code, and the clickable image
// that shows one.

#include <QLabel>
#include <QPixmap>

namespace velmoran::convert {

// By the index of the icon row: 0 cancel crop, 1 crop, 2 cancel zoom, 3 help, 4 zoom.
enum class ToolIcon { CropCancel = 0, Crop = 1, ZoomCancel = 2, Help = 3, Zoom = 4 };

QPixmap drawToolIcon(ToolIcon icon, QSize size);

// An image with a click, like the toolkit's image control.
class ImageButton : public QLabel {
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);

signals:
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace velmoran::convert
