// The quality bar's context menu holds "快速编码": unchecked (as it starts),
// the window's JPEG files (preview, save, size and score searches, batch) are
// made with trellis quantisation: smaller files of the same look at under
// three times the encoding time; checked, by the fast encoder. The choice
// is kept in the settings file beside the folders, and the preview is made
// again at once, so that it stays what a save writes.

#include <QAction>
#include <QMenu>
#include <QSettings>

#include "app/frm_main.h"
#include "jpeg/jpeg_encoder.h"
#include "platform/remembered_folders.h"

namespace velmoran {

namespace {

const QString kKey = QStringLiteral("main/FastEncoding");

bool rememberedFastEncoding() {
    if (folderMemoryFile().isEmpty()) return false;
    return QSettings(folderMemoryFile(), QSettings::IniFormat).value(kKey, false).toBool();
}

void rememberFastEncoding(bool fast) {
    if (folderMemoryFile().isEmpty()) return;
    QSettings(folderMemoryFile(), QSettings::IniFormat).setValue(kKey, fast);
}

}  // namespace

void frm_Main::connectFastEncoding() {
    const bool fast = rememberedFastEncoding();
    setTrellisByDefault(!fast);
    mnuFastEncoding = qualityMenu->addAction(QStringLiteral("快速编码"));
    mnuFastEncoding->setCheckable(true);
    mnuFastEncoding->setChecked(fast);
    connect(mnuFastEncoding, &QAction::toggled, this, [this](bool on) {
        setTrellisByDefault(!on);
        rememberFastEncoding(on);
        ShowPreview();
    });
}

}  // namespace velmoran
