#include "app/main_drops.h"

#include "app/frm_main.h"
#include "platform/file_drops.h"

namespace velmoran {

void takeMainWindowDrops(frm_Main& window) {
    const DropRules rules{QString::fromLatin1(kDroppedPicturePattern), true};
    takeDrops(&window, rules, [&window](const DroppedItem& item) {
        switch (item.kind) {
        case DroppedItem::Kind::Picture: window.OpenPictureFile(item.path); break;
        case DroppedItem::Kind::Folder: window.OpenBatchFolder(item.path); break;
        case DroppedItem::Kind::None: break;
        }
    });
}

}  // namespace velmoran
