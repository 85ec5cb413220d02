#include "app/main_drops.h"

#include "app/frm_main.h"
#include "platform/file_drops.h"

namespace velmoran {

void takeMainWindowDrops(frm_Main& window) {
    const DropRules rules{QString::fromLatin1(kDroppedPicturePattern), false};
    takeDrops(&window, rules, [&window](const DroppedItem& item) {
        if (item.kind == DroppedItem::Kind::Picture) window.OpenPictureFile(item.path);
    });
}

}  // namespace velmoran
