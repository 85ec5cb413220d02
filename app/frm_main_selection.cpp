// The main window's selection tools: the hidden menu and option buttons, the
// panes' context menu that offers them, the mouse events of the picture
// boxes, and the composed preview of a selected area.

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

#include "app/compression_engine.h"
#include "app/frm_main.h"
#include "app/frm_main_selection.h"
#include "app/shape_controls.h"
#include "imaging/picture_jpeg.h"
#include "platform/picture_box.h"

namespace velmoran {

SelectionContext frm_Main::selectionContext() {
    return SelectionContext{state, selection, *PIC[0], *picBack, {SR, SRR, SO}, *SL};
}

void frm_Main::connectSelection() {
    for (int i = 0; i < 6; ++i)
        if (!mnuSelectOPS[i]->isSeparator())
            connect(mnuSelectOPS[i], &QAction::triggered, this, [this, i] { mnuSelectOPS_Click(i); });
    for (int i = 0; i < 5; ++i)
        connect(optSelect[i], &QToolButton::released, this, [this, i] { optSelect_MouseUp(i); });
    for (PictureBox* box : PIC) {
        connect(box, &PictureBox::MouseDown, this, &frm_Main::PIC_MouseDown);
        connect(box, &PictureBox::MouseMove, this, &frm_Main::PIC_MouseMove);
        connect(box, &PictureBox::MouseUp, this, &frm_Main::PIC_MouseUp);
    }

    // The same actions as the hidden menu, so their checks show, and one more
    // for the selected area's quality.
    paneMenu = new QMenu(this);
    for (QAction* a : mnuSelectOPS) paneMenu->addAction(a);
    paneMenu->addSeparator();
    mnuSelectQuality = paneMenu->addAction(QStringLiteral("选区质量..."));
    connect(mnuSelectQuality, &QAction::triggered, this, &frm_Main::askForSelectionQuality);
    for (PictureBox* box : {picC[0], picC[1], PIC[0], PIC[1]}) {
        box->setFocusPolicy(Qt::ClickFocus);  // so that the menu key reaches the panes
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this, [this, box](const QPoint& at) {
            if (selectionMenuAllowed()) paneMenu->popup(box->mapToGlobal(at));
        });
    }

    askSelectionQuality = [this](int current) -> std::optional<int> {
        bool ok = false;
        const int value = QInputDialog::getInt(this, QStringLiteral("选区质量"),
                                               QStringLiteral("选定区域的图片质量（1-100）："), current, 1,
                                               100, 1, &ok);
        if (!ok) return std::nullopt;
        return value;
    };
}

bool frm_Main::selectionMenuAllowed() const {
    return !state.PictureFile.isEmpty() && mnuSelect->isEnabled() &&
           !(state.SelectionOn && !selection.SelectionDone);
}

void frm_Main::mnuSelectOPS_Click(int index) {
    for (int i : {0, 1, 2, 3, kDeselectItem}) mnuSelectOPS[i]->setChecked(false);
    SelectionContext c = selectionContext();
    chooseSelectionTool(c, index);
    // The right pane shows the whole picture at one quality again.
    if (index == kDeselectItem) ShowPreview();
    if (index != kSeparatorItem) mnuSelectOPS[index]->setChecked(true);
    if (index < kDeselectItem && index != kSeparatorItem) optSelect[index]->setChecked(true);
    PIC[1]->setFocus();
}

void frm_Main::optSelect_MouseUp(int index) {
    if (index < 4) {
        mnuSelectOPS_Click(index);
        return;
    }
    optSelect[4]->setChecked(false);
    mnuSelectOPS_Click(kDeselectItem);
}

// A right button that opens the panes' menu is the menu's, not a selection's.
void frm_Main::PIC_MouseDown(int button, int, double x, double y) {
    if (button == kRightButton && selectionMenuAllowed()) return;
    SelectionContext c = selectionContext();
    selectionMouseDown(c, button, static_cast<float>(x), static_cast<float>(y));
}

void frm_Main::PIC_MouseMove(int buttons, int, double x, double y) {
    SelectionContext c = selectionContext();
    selectionMouseMove(c, buttons, static_cast<float>(x), static_cast<float>(y));
}

// A released drag shows its composed preview at once.
void frm_Main::PIC_MouseUp(int button, int, double x, double y) {
    if (button == kRightButton && selectionMenuAllowed()) return;
    SelectionContext c = selectionContext();
    selectionMouseUp(c, button, static_cast<float>(x), static_cast<float>(y));
    if (state.SelectionOn) ShowPreview();
}

void frm_Main::askForSelectionQuality() {
    const std::optional<int> quality = askSelectionQuality(state.SelectionQuality);
    if (!quality) return;
    HSQuality[1]->setValue(*quality);  // its change reaction sets SelectionQuality
    if (state.SelectionOn) ShowPreview();
}

void unloadLassoAfterPreview(frm_Main& w) {
    if (w.state.SelectionOn || w.state.LassoLineCount <= 1) return;
    SelectionContext c = w.selectionContext();
    unloadLassoLines(c);
}

bool composeSelectedArea(frm_Main& w, CompressionEngine& engine) {
    const int width = w.state.NewWidth, height = w.state.NewHeight, quality = w.state.SelectionQuality;
    if (!engine.makePreview(w.PIC[0]->image(), width, height, quality)) return false;
    w.picSelect->Move(w.picSelect->Left(), w.picSelect->Top(), width, height);
    w.picSelect->setPicture(engine.preview);
    composeThroughMask(*w.PIC[1], *w.picSelect, *w.picBack, width, height);
    // The composition, compressed once more as a whole, is the new picture.
    if (!EncodePictureAsJpeg(engine.encoder, quality, w.PIC[1]->image(), width, height, engine.jpegOptions()))
        return false;
    w.selection.ComposedQuality = quality;
    return true;
}

}  // namespace velmoran
