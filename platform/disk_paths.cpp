#include "platform/disk_paths.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include "imaging/file_names.h"

namespace velmoran {
namespace {

bool statPath(const QString& path, struct stat& st) { return ::stat(fileNameBytes(path).constData(), &st) == 0; }

QString joined(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Calls `take` with the byte name of every entry of `folder` but "." and "..".
template <class Take>
void forEachEntry(const QString& folder, Take take) {
    DIR* listing = ::opendir(fileNameBytes(folder).constData());
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") take(name);
    }
    ::closedir(listing);
}

}  // namespace

QStringList folderEntries(const QString& folder, EntryKind kind) {
    QStringList names;
    forEachEntry(folder, [&](const QByteArray& bytes) {
        if (bytes.startsWith('.')) return;  // hidden, as the toolkit's lists leave them out
        const QString name = fileNameFromBytes(bytes);
        struct stat st {};
        if (!statPath(joined(folder, name), st)) return;
        if (kind == EntryKind::Files ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode)) names << name;
    });
    return names;
}

QString shownName(const QString& name) { return printableFileName(name); }

bool pathExists(const QString& path) {
    struct stat st {};
    return statPath(path, st);
}

bool isFolderPath(const QString& path) {
    struct stat st {};
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

bool isRegularFilePath(const QString& path) {
    struct stat st {};
    return statPath(path, st) && S_ISREG(st.st_mode);
}

qint64 fileBytes(const QString& path) {
    struct stat st {};
    return statPath(path, st) ? qint64(st.st_size) : -1;
}

QString pathOnDisk(const QString& decoded) {
    const qsizetype slash = decoded.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || pathExists(decoded)) return decoded;
    const QString folder = decoded.left(slash + 1);
    const QString last = decoded.mid(slash + 1);
    QString found;
    int matches = 0;
    forEachEntry(folder, [&](const QByteArray& bytes) {
        if (QFile::decodeName(bytes) != last) return;
        found = fileNameFromBytes(bytes);
        ++matches;
    });
    return matches == 1 ? folder + found : decoded;
}

}  // namespace velmoran
