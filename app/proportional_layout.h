#pragma once
// The main window's proportional layout: the window keeps its designed size as
// a minimum in the normal state and, when it grows, every control is placed
// and sized from its designed geometry times the window's growth, and every
// label takes the reference font size times the mean growth. Plain functions
// over the control table, so tests drive them without a display.

#include <QSize>

#include "app/main_state.h"
#include "platform/control_table.h"

class QWidget;

namespace velmoran {

// The window's size as the layout measures it, the same way at load and at
// every resize: the size of its client area, which is what the window is
// designed and placed by, so that a window manager's frame does not count.
QSize layoutOuterSize(const QWidget& window);

// Records the designed size (twips, halves to even), ratios of 1 and the
// designed place of every control of `table`, in its container's pixels.
void recordDesignLayout(LayoutState& layout, const ControlTable& table, QSize outer);

enum class ResizeStep {
    Leave,       // minimised: nothing is laid out
    SnapBack,    // smaller than designed in the normal state: set back to the designed size
    KeepLayout,  // smaller than designed but maximised or full screen: cannot be sized, keep the layout
    Scale,       // lay the controls out at the new ratios
};

// What a resize to `outer` does, and the ratios it sets for Scale.
ResizeStep planResize(LayoutState& layout, QSize outer, Qt::WindowStates states);

// The designed size in pixels.
QSize designedSize(const LayoutState& layout);

// Places every control of `table` at its designed geometry times the ratios;
// labels get DesignFontSize times the mean ratio. Left alone: the picture
// boxes in the panes, the mask boxes, the lasso lines and menus. The toolbar
// stays at the top, as wide as `windowWidth`, at its designed height.
void scaleControls(const LayoutState& layout, const ControlTable& table, int windowWidth);

}  // namespace velmoran
