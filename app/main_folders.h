#pragma once
// The main window's folders kept between runs: the folder of the last opened
// or saved picture, where the open and save dialogs start.

namespace velmoran {

struct MainState;

// Takes the remembered folders into a freshly loaded window's state; a folder
// that is gone leaves the start value.
void restoreMainFolders(MainState& state);

// Keeps the window's folders, when it unloads.
void rememberMainFolders(const MainState& state);

}  // namespace velmoran
