// The main window's resize: the selection ends, then the window is set back to
// its designed size or its controls are laid out in proportion to its growth.

#include <QEvent>
#include <QToolButton>

#include "app/frm_main.h"
#include "app/proportional_layout.h"
#include "app/scroll_panes.h"
#include "platform/picture_box.h"

namespace velmoran {

void frm_Main::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

// Minimising and restoring change the state without always changing the size.
void frm_Main::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) Form_Resize();
}

void frm_Main::Form_Resize() {
    if (layout.DesignWidth <= 0) return;  // not loaded yet
    SelectionContext selection = selectionContext();
    endSelectionForResize(selection);
    switch (planResize(layout, layoutOuterSize(*this), windowState())) {
    case ResizeStep::Leave:
    case ResizeStep::KeepLayout: return;
    case ResizeStep::SnapBack:
        resize(designedSize(layout));
        update();
        return;
    case ResizeStep::Scale: break;
    }
    scaleControls(layout, controls(), width());
    SetupScrollPane(picC[0], PIC[0], HS[0], VS[0]);
    SetupScrollPane(picC[1], PIC[1], HS[1], VS[1]);
    PIC[0]->setMousePointer(MousePointer::Default);
    optSelect[4]->setChecked(true);
    optSelect[4]->setChecked(false);
}

}  // namespace velmoran
