#include "notice/frm_help.h"

#include <QLabel>
#include <QPixmap>

#include "notice/help_page.h"
#include "platform/twips.h"

namespace velmoran {

Frm_help::Frm_help(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("帮助说明"));
    setModal(true);
    setFixedSize(twipsRectToPixels(0, 0, 13125, 6720).size());
    move(twipsRectToPixels(1080, 1710, 0, 0).topLeft());

    // Placed up and to the left, so the page's text begins at the window's top
    // edge; the label takes the whole page, which reaches past the window's
    // right and bottom edges, so no strip of the window shows beside it.
    auto* picture1 = new QLabel(this);
    controls_.add(QStringLiteral("Picture1"), -1, picture1, QRect(-120, -840, 13215, 7455));
    picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture1->setPixmap(QPixmap::fromImage(drawHelpPage()));
    picture1->resize(kHelpPageWidth, kHelpPageHeight);
}

}  // namespace velmoran
