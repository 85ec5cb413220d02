#pragma once
// Where a batch's sources come from, one at a time, so that a tree of a
// million files or a list of ten million names never sits in memory at once:
// the pictures of a folder (and with `recursive` of its subfolders), or the
// lines of a list file or of standard input.

#include <QString>
#include <QStringList>

#include <fstream>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/name_pattern.h"

namespace velmoran::cli {

struct BatchSource {
    QString path;      // as it is opened
    QString relative;  // its path under SRC ("2024/june/a.jpg"); a listed file outside SRC: its name
    // From the walk's look at the file; -1 when not known (a listed file, or
    // one the folder's entry told apart without a look).
    long long bytes = -1;
    long long modified = -1;  // nanoseconds since the epoch
};

class SourceStream {
public:
    virtual ~SourceStream() = default;
    // The next source; false at the end.
    virtual bool next(BatchSource& source) = 0;
};

// A message about a folder passed over (a loop, one that cannot be read).
using WalkWarning = std::function<void(const std::string& message)>;

struct WalkOptions {
    bool recursive = false;    // subfolders too
    bool followLinks = false;  // symbolically linked subfolders too (a link back into its own path is passed over)
    QString skipFolder;        // never walked into (DST when it lies under SRC)
};

// Every picture a batch takes (app/batch_engine.h's kBatchPattern and today's
// picture names, letter case ignored) of `root`, in the order
// the batch panel lists them, a folder's files before its subfolders. Hidden
// files and folders (a leading dot, our own temporaries among them) are passed over.
class FolderWalk : public SourceStream {
public:
    FolderWalk(const QString& root, const WalkOptions& options, WalkWarning warn);
    bool next(BatchSource& source) override;

private:
    struct File {
        QString name;
        long long bytes = -1, modified = -1;
    };
    struct Level {
        QString path;
        QString relative;  // "" for the root, else ending in "/"
        std::vector<File> files;
        QStringList folders;
        std::size_t nextFile = 0;
        int nextFolder = 0;
        dev_t device = 0;
        ino_t inode = 0;
    };
    bool enter(const QString& path, const QString& relative);
    bool isAncestor(dev_t device, ino_t inode) const;

    WalkOptions options_;
    WalkWarning warn_;
    NamePattern filter_;
    dev_t skipDevice_ = 0;
    ino_t skipInode_ = 0;
    bool skipKnown_ = false;
    std::vector<Level> stack_;
};

// The paths LIST names, one a line (empty lines passed over), relative ones
// taken from `root`; "-" reads standard input.
class ListStream : public SourceStream {
public:
    ListStream(const QString& root, std::istream& in) : root_(root), in_(in) {}
    bool next(BatchSource& source) override;

private:
    QString root_;
    std::istream& in_;
    std::string line_;
};

}  // namespace velmoran::cli
