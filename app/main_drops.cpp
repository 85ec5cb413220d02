#include "app/main_drops.h"

#include "app/frm_main.h"
#include "imaging/picture_formats.h"
#include "platform/file_drops.h"

namespace velmoran {

void takeMainWindowDrops(frm_Main& window) {
    const DropRules rules{withTodaysPictureNames(QString::fromLatin1(kDroppedPicturePattern)), true};
    takeDrops(&window, rules, [&window](const DroppedItem& item) {
        switch (item.kind) {
        case DroppedItem::Kind::Picture: window.OpenPictureFile(item.path); break;
        case DroppedItem::Kind::Folder: window.OpenBatchFolder(item.path); break;
        case DroppedItem::Kind::None: break;
        }
    });
}

}  // namespace velmoran
