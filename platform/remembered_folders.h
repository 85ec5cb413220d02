#pragma once
// Folders kept between runs of the program, in an INI file in the user's
// configuration folder. Only folders (and, beside them, the main window's
// output format) are kept; every other setting starts as designed. The windows read their folders when they load and write them when
// they unload.
//
// Nothing is read or written until the program names the file at start, so
// windows made elsewhere (tests) never touch the user's settings.

#include <QString>

namespace velmoran {

enum class RememberedFolder {
    Pictures,     // the main window's last opened or saved picture
    Conversion,   // the conversion window's folder
    BatchSource,  // the batch panel's source folder
    BatchTarget,  // the batch panel's destination folder
};

// $XDG_CONFIG_HOME/velmoran/velmoran.conf (~/.config when the variable is unset).
QString defaultFolderMemoryFile();

// The file folders are kept in; empty (the start) keeps nothing.
void setFolderMemoryFile(const QString& file);
QString folderMemoryFile();

// The remembered folder, ending in "/"; `fallback` when none is remembered,
// no file is named, or the folder no longer exists.
QString rememberedFolder(RememberedFolder which, const QString& fallback);

// Keeps `folder` (nothing when no file is named or `folder` is empty).
void rememberFolder(RememberedFolder which, const QString& folder);

}  // namespace velmoran
