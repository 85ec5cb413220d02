#pragma once
// Files and folders reached by the bytes of their names. The toolkit decodes
// every name as UTF-8 and turns the bytes that are not into U+FFFD, so a
// Latin-1 name from an old disk could be listed but never opened. Names here
// keep every byte (see imaging/file_names.h) and are shown readably, as the
// command line shows them ("caf\xE9.jpg").

#include <QString>
#include <QStringList>

namespace velmoran {

enum class EntryKind { Files, Folders };

// The names of the regular files (or of the folders) in `folder`, links
// followed, hidden names left out, in no particular order. Empty when the
// folder cannot be read.
QStringList folderEntries(const QString& folder, EntryKind kind);

// How a name is shown in a list or a message: UTF-8 as it is, other bytes as \xE9.
QString shownName(const QString& name);

// Whether `path` names an existing entry, a folder or a regular file (links followed).
bool pathExists(const QString& path);
bool isFolderPath(const QString& path);
bool isRegularFilePath(const QString& path);
// The size in bytes of the file at `path`, or -1 when it cannot be read.
qint64 fileBytes(const QString& path);

// A path the toolkit decoded (its file dialog, a dropped URL) gives U+FFFD
// for each byte that is not UTF-8, so it names no file. When such a path
// does not exist and exactly one entry of its folder decodes to its last
// part, that entry's own name is put in its place; any other path is
// returned as it is.
QString pathOnDisk(const QString& decoded);

}  // namespace velmoran
