#include "app/proportional_layout.h"

#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QWidget>

#include <cmath>

#include "platform/picture_box.h"
#include "platform/twips.h"

namespace velmoran {
namespace {

// Controls that keep their place: the pictures keep their picture's size, the
// mask boxes and lasso lines belong to the selection, menus have no place.
bool leftAlone(const QString& name) {
    return name == QLatin1String("PIC") || name == QLatin1String("picSelect") ||
           name == QLatin1String("picBack") || name == QLatin1String("SL") || name.startsWith(QLatin1String("mnu"));
}

QRectF scaled(const QRectF& r, float rx, float ry) {
    return QRectF(r.x() * rx, r.y() * ry, r.width() * rx, r.height() * ry);
}

QRect pixels(const QRectF& r) {
    return QRect(roundToPixel(r.x()), roundToPixel(r.y()), roundToPixel(r.width()), roundToPixel(r.height()));
}

void scaleLabel(QLabel& label, const QString& name, const QRectF& design, const LayoutState& layout) {
    const QRectF r = scaled(design, layout.RatioX, layout.RatioY);
    label.move(roundToPixel(r.x()), roundToPixel(r.y()));
    QFont font = label.font();
    font.setPointSizeF(layout.DesignFontSize * (layout.RatioX + layout.RatioY) / 2);
    label.setFont(font);
    label.update();
    if (name == QLatin1String("LabInfo"))
        label.adjustSize();  // sizes itself to its text
    else
        label.resize(roundToPixel(r.width()), roundToPixel(r.height()));
}

void scaleControl(const ControlEntry& e, const QRectF& design, const LayoutState& layout, int windowWidth) {
    if (auto* label = qobject_cast<QLabel*>(e.widget)) {
        scaleLabel(*label, e.name, design, layout);
        return;
    }
    if (leftAlone(e.name)) return;
    if (qobject_cast<QToolBar*>(e.widget)) {
        // Aligned to the top: the window's width, its buttons' designed height.
        e.widget->setGeometry(0, 0, windowWidth, roundToPixel(design.height()));
        return;
    }
    const QRectF r = scaled(design, layout.RatioX, layout.RatioY);
    if (auto* box = qobject_cast<PictureBox*>(e.widget))
        box->Move(r.x(), r.y(), r.width(), r.height());
    else
        e.widget->setGeometry(pixels(r));
    e.widget->update();
}

}  // namespace

QSize layoutOuterSize(const QWidget& window) { return window.size(); }

void recordDesignLayout(LayoutState& layout, const ControlTable& table, QSize outer) {
    layout.DesignWidth = roundToPixel(pixelsToTwips(outer.width()));
    layout.DesignHeight = roundToPixel(pixelsToTwips(outer.height()));
    layout.RatioX = 1;
    layout.RatioY = 1;
    layout.DesignLayout.clear();
    for (const ControlEntry& e : table.entries()) {
        if (auto* box = qobject_cast<PictureBox*>(e.widget))
            layout.DesignLayout.emplace_back(box->Left(), box->Top(), box->Width(), box->Height());
        else if (qobject_cast<QMenu*>(e.widget))
            layout.DesignLayout.emplace_back();  // menus have no place
        else
            layout.DesignLayout.emplace_back(e.widget->geometry());
    }
}

QSize designedSize(const LayoutState& layout) {
    return QSize(roundToPixel(twipsToPixels(layout.DesignWidth)), roundToPixel(twipsToPixels(layout.DesignHeight)));
}

ResizeStep planResize(LayoutState& layout, QSize outer, Qt::WindowStates states) {
    if (states & Qt::WindowMinimized) return ResizeStep::Leave;
    const double width = pixelsToTwips(outer.width()), height = pixelsToTwips(outer.height());
    if (width < layout.DesignWidth || height < layout.DesignHeight)
        return states & (Qt::WindowMaximized | Qt::WindowFullScreen) ? ResizeStep::KeepLayout : ResizeStep::SnapBack;
    layout.RatioX = static_cast<float>(width / layout.DesignWidth);
    layout.RatioY = static_cast<float>(height / layout.DesignHeight);
    return ResizeStep::Scale;
}

void scaleControls(const LayoutState& layout, const ControlTable& table, int windowWidth) {
    const auto& entries = table.entries();
    for (std::size_t i = 0; i < entries.size() && i < layout.DesignLayout.size(); ++i)
        scaleControl(entries[i], layout.DesignLayout[i], layout, windowWidth);
}

}  // namespace velmoran
