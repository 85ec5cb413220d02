#include "cli/batch_targets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/file_names.h"
#include "imaging/picture_completeness.h"

namespace velmoran::cli {
namespace {

long long nanoseconds(const struct timespec& t) { return (long long)t.tv_sec * 1000000000LL + t.tv_nsec; }

// A folder kept open so that the next file looked at in it is found by its
// name alone, not by its whole path again: a resumed run looks at every
// source and output, mostly one folder after another.
class OpenFolder {
public:
    OpenFolder() = default;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder() { reset(); }

    // The folder to look in for `path` (or AT_FDCWD) and the name to look for.
    std::pair<int, const char*> of(const QByteArray& path) {
        const qsizetype slash = path.lastIndexOf('/');
        if (slash <= 0 || slash + 1 == path.size()) return {AT_FDCWD, path.constData()};
        const QByteArrayView folder(path.constData(), slash);
        if (fd_ < 0 || folder != path_) {
            reset();
            path_ = folder.toByteArray();
            fd_ = ::open(path_.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        return fd_ >= 0 ? std::pair{fd_, path.constData() + slash + 1} : std::pair{AT_FDCWD, path.constData()};
    }

private:
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    QByteArray path_;
    int fd_ = -1;
};

// The folders of the last source and output looked at on this thread.
struct Lookups {
    OpenFolder sources, outputs;
};
thread_local Lookups lookups;

// Modification time in nanoseconds; -1 when the file is not a regular file.
long long modified(const QString& path) {
    const QByteArray bytes = fileNameBytes(path);
    const auto [folder, name] = lookups.sources.of(bytes);
    struct stat st {};
    if (::fstatat(folder, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return -1;
    return nanoseconds(st.st_mtim);
}

// The bytes of the regular file at `path` when it was modified after
// `after` (nanoseconds); empty otherwise. One open, one look and one read:
// the check runs for every source of a run.
QByteArray readIfNewer(const QString& path, long long after) {
    const QByteArray bytes = fileNameBytes(path);
    const auto [folder, name] = lookups.outputs.of(bytes);
    const int fd = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray data;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && nanoseconds(st.st_mtim) > after && st.st_size > 0) {
        data.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, std::size_t(data.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        if (got != data.size()) data.clear();
    }
    ::close(fd);
    return data;
}

std::uint64_t bigEndian(const QByteArray& b, qsizetype at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | uchar(b[at + i]);
    return value;
}

// WebP: the RIFF header's size is the file's. AVIF and JPEG XL in their
// box container: the top-level boxes fill the file exactly. The other
// formats by imaging/picture_completeness.h.
bool isWhole(const QByteArray& b) {
    if (b.startsWith("RIFF") && b.size() >= 12 && b.mid(8, 4) == "WEBP") {
        const std::uint64_t riff = uchar(b[4]) | uchar(b[5]) << 8 | uchar(b[6]) << 16 | std::uint64_t(uchar(b[7])) << 24;
        return riff + 8 == std::uint64_t(b.size());
    }
    const bool boxes = (b.size() >= 8 && b.mid(4, 4) == "ftyp") || b.startsWith(QByteArray("\0\0\0\x0cJXL ", 8));
    if (boxes) {
        qsizetype at = 0;
        while (at + 8 <= b.size()) {
            std::uint64_t size = bigEndian(b, at, 4);
            if (size == 1 && at + 16 <= b.size()) size = bigEndian(b, at + 8, 8);
            if (size == 0) return true;  // the last box runs to the end of the file
            if (size < 8 || size > std::uint64_t(b.size() - at)) return false;
            at += qsizetype(size);
        }
        return at == b.size();
    }
    return pictureCompleteness(b) == Completeness::Whole;
}

}  // namespace

QString targetFor(const BatchSource& source, const Placement& placement) {
    const QString under =
        placement.keepTree && !placement.sameFolder ? source.relative : QFileInfo(source.path).fileName();
    QString name = under;
    if (!placement.suffix.isEmpty() || !placement.extension.isEmpty()) {
        const int slash = int(under.lastIndexOf(u'/'));
        const int dot = int(under.lastIndexOf(u'.'));
        const QString extension = placement.extension.isEmpty() ? QStringLiteral("jpg") : placement.extension;
        name = (dot > slash + 1 ? under.left(dot) : under) + placement.suffix + u'.' + extension;
    }
    const QString folder = placement.sameFolder ? QFileInfo(source.path).path() : placement.folder;
    return QDir(folder).filePath(name);
}

bool alreadyDone(const BatchSource& source, const QString& target) {
    const long long changed = source.modified >= 0 ? source.modified : modified(source.path);
    if (changed < 0) return false;
    const QByteArray bytes = readIfNewer(target, changed);
    return !bytes.isEmpty() && isWhole(bytes);
}

}  // namespace velmoran::cli
