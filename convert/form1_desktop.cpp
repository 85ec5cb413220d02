// The conversion window on the desktop: pictures dragged onto it, and its
// folder kept between runs.

#include <QFileInfo>
#include <QGroupBox>

#include "convert/conversion_state.h"
#include "convert/form1.h"
#include "platform/file_drops.h"
#include "platform/folder_lists.h"
#include "platform/remembered_folders.h"

namespace velmoran {

// A dropped picture opens as if picked in the file frame: the lists move to
// its folder, it is clicked there, and confirmed.
void Form1::OpenDroppedPicture(const QString& path) {
    if (writing_) return;
    const QFileInfo file(path);
    Frame1->hide();
    Command1_Click();
    positionLists(file.absolutePath());
    if (File1->selectName(file.fileName())) File1_DblClick();
}

// The file list's own kinds, while no file is being written.
void Form1::takePictureDrops() {
    takeDrops(
        this, {File1->pattern(), false}, [this](const DroppedItem& item) { OpenDroppedPicture(item.path); },
        [this] { return !writing_; });
}

QString Form1::startFolder(const QString& mainPicture) {
    return convert::startFolder(mainPicture, rememberedFolder(RememberedFolder::Conversion, QString()));
}

void Form1::keepFolder() {
    // The start folder says nothing about the user's pictures.
    if (state_.CurrentFolder != convert::programFolder()) rememberFolder(RememberedFolder::Conversion, state_.CurrentFolder);
}

}  // namespace velmoran
