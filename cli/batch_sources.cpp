#include "cli/batch_sources.h"

#include <QDir>

#include <dirent.h>
#include <sys/stat.h>

#include "app/batch_engine.h"
#include "cli/file_arguments.h"
#include "imaging/file_names.h"
#include "imaging/picture_formats.h"
#include "platform/folder_lists.h"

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

}  // namespace

FolderWalk::FolderWalk(const QString& root, const WalkOptions& options, WalkWarning warn)
    : options_(options), warn_(std::move(warn)),
      pattern_(withTodaysPictureNames(QString::fromLatin1(kBatchPattern))) {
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
        const QString name = fileNameFromBytes(QByteArray(entry->d_name));
        const QByteArray full = fileNameBytes(join(path, name));
        struct stat st {};
        if (::stat(full.constData(), &st) != 0) continue;  // a dangling link
        if (S_ISDIR(st.st_mode)) {
            if (!options_.recursive) continue;
            struct stat own {};
            const bool linked = ::lstat(full.constData(), &own) == 0 && S_ISLNK(own.st_mode);
            if (!linked || options_.followLinks) level.folders << name;
        } else if (S_ISREG(st.st_mode) && matchesPattern(printableFileName(name), pattern_)) {
            // Matched on the readable form: patterns do not match unpaired surrogates.
            level.files << name;
        }
    }
    ::closedir(listing);
    sortNaturally(level.files);
    sortNaturally(level.folders);
    stack_.push_back(std::move(level));
    return true;
}

bool FolderWalk::next(BatchSource& source) {
    while (!stack_.empty()) {
        Level& top = stack_.back();
        if (top.nextFile < top.files.size()) {
            const QString& name = top.files[top.nextFile++];
            source.path = join(top.path, name);
            source.relative = top.relative + name;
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
        const QString relative = QDir(root_).relativeFilePath(source.path);
        source.relative = relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative)
                              ? source.path.mid(source.path.lastIndexOf(u'/') + 1)
                              : relative;
        return true;
    }
    return false;
}

}  // namespace velmoran::cli
