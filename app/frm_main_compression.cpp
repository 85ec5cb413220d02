// The main window's picture compression steps: opening a picture at its new
// size, the compressed preview and saving the new picture.

#include "app/frm_main.h"

namespace velmoran {

void frm_Main::OpenPicture() {}

void frm_Main::ReloadPicture() {
    if (state.PictureFile.isEmpty()) return;
}

void frm_Main::ShowPreview() {
    if (state.PictureFile.isEmpty()) return;  // nothing opened: nothing to compress
}

void frm_Main::SaveNewPicture() {}

}  // namespace velmoran
