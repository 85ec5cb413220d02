#include "cli/batch_sources.h"

#include <QDir>
#include <QHash>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "app/batch_engine.h"
#include "cli/file_arguments.h"
#include "imaging/file_names.h"
#include "imaging/picture_formats.h"
#include "platform/name_pattern.h"
#include "platform/natural_order.h"

namespace velmoran::cli {
namespace {

bool identify(const QString& path, dev_t& device, ino_t& inode) {
    struct stat st {};
    if (::stat(fileNameBytes(path).constData(), &st) != 0) return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

QString join(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

std::string shown(const QString& path) { return printableFileName(fileNameBytes(path)); }

// The files in the order sortNaturally gives their names.
template <typename File>
void inNaturalOrder(std::vector<File>& files) {
    QStringList names;
    QHash<QString, File> byName;
    for (File& f : files) {
        names << f.name;
        byName.insert(f.name, std::move(f));
    }
    sortNaturally(names);
    files.clear();
    for (const QString& name : names) files.push_back(byName.take(name));
}

}  // namespace

FolderWalk::FolderWalk(const QString& root, const WalkOptions& options, WalkWarning warn)
    : options_(options), warn_(std::move(warn)), filter_(withTodaysPictureNames(QString::fromLatin1(kBatchPattern))) {
    if (!options_.skipFolder.isEmpty()) skipKnown_ = identify(options_.skipFolder, skipDevice_, skipInode_);
    enter(root, QString());
}

bool FolderWalk::isAncestor(dev_t device, ino_t inode) const {
    for (const Level& level : stack_)
        if (level.device == device && level.inode == inode) return true;
    return false;
}

// Lists one folder's pictures and subfolders and puts it on top of the stack.
// Names are read as bytes, so one that is not UTF-8 is walked and opened as it is.
bool FolderWalk::enter(const QString& path, const QString& relative) {
    Level level;
    level.path = path;
    level.relative = relative;
    if (!identify(path, level.device, level.inode)) {
        warn_("cannot read the folder '" + shown(path) + "'");
        return false;
    }
    if (isAncestor(level.device, level.inode)) {
        warn_("'" + shown(path) + "' leads back into a folder that contains it; passed over");
        return false;
    }
    if (!relative.isEmpty() && skipKnown_ && level.device == skipDevice_ && level.inode == skipInode_) return false;
    DIR* listing = ::opendir(fileNameBytes(path).constData());
    if (!listing) {
        warn_("cannot read the folder '" + shown(path) + "'");
        return false;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.') continue;  // hidden, our own temporaries among them
        // The folder's own entry tells plain files and folders apart; only a
        // link (or an entry of a file system that does not say) is looked at,
        // in the open folder rather than by the whole path again.
        bool folder = entry->d_type == DT_DIR, file = entry->d_type == DT_REG, linked = false;
        long long bytes = -1, modified = -1;  // not known until looked at
        if (!folder && !file) {
            struct stat st {};
            if (::fstatat(::dirfd(listing), entry->d_name, &st, 0) != 0) continue;  // a dangling link
            folder = S_ISDIR(st.st_mode);
            file = S_ISREG(st.st_mode);
            bytes = st.st_size;
            modified = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
            struct stat own {};
            linked = ::fstatat(::dirfd(listing), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
        }
        const QString name = fileNameFromBytes(QByteArray(entry->d_name));
        if (folder) {
            if (options_.recursive && (!linked || options_.followLinks)) level.folders << name;
        } else if (file && filter_.matches(printableFileName(name))) {
            // Matched on the readable form: patterns do not match unpaired surrogates.
            level.files.push_back({name, bytes, modified});
        }
    }
    ::closedir(listing);
    inNaturalOrder(level.files);
    sortNaturally(level.folders);
    stack_.push_back(std::move(level));
    return true;
}

bool FolderWalk::next(BatchSource& source) {
    while (!stack_.empty()) {
        Level& top = stack_.back();
        if (top.nextFile < top.files.size()) {
            const File& file = top.files[top.nextFile++];
            source.path = join(top.path, file.name);
            source.relative = top.relative + file.name;
            source.bytes = file.bytes;
            source.modified = file.modified;
            return true;
        }
        if (top.nextFolder < top.folders.size()) {
            const QString name = top.folders[top.nextFolder++];
            enter(join(top.path, name), top.relative + name + u'/');
            continue;  // `top` may have moved
        }
        stack_.pop_back();
    }
    return false;
}

bool ListStream::next(BatchSource& source) {
    while (std::getline(in_, line_)) {
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        if (line_.empty()) continue;
        source.path = QDir::cleanPath(QDir(root_).absoluteFilePath(pathArgument(line_)));
        source.bytes = source.modified = -1;
        const QString relative = QDir(root_).relativeFilePath(source.path);
        source.relative = relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative)
                              ? source.path.mid(source.path.lastIndexOf(u'/') + 1)
                              : relative;
        return true;
    }
    return false;
}

}  // namespace velmoran::cli
