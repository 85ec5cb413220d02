#pragma once
// What the main window takes when files are dragged onto it: a picture of a
// kind it opens, which opens as if chosen in the open dialog, or a folder,
// which opens the batch panel with that folder as the source.

namespace velmoran {

class frm_Main;

// The pictures the open dialog offers, and ".jpeg" besides.
inline constexpr char kDroppedPicturePattern[] = "*.bmp;*.jpg;*.jpeg;*.gif;*.ico;*.cur;*.wmf;*.emf";

void takeMainWindowDrops(frm_Main& window);

}  // namespace velmoran
