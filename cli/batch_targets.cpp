#include "cli/batch_targets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/file_names.h"
#include "imaging/picture_completeness.h"

namespace velmoran::cli {
namespace {

// Modification time in nanoseconds; -1 when the file is not a regular file.
long long modified(const QString& path, long long& bytes) {
    struct stat st {};
    if (::stat(fileNameBytes(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    bytes = st.st_size;
    return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

QByteArray readWhole(const QString& path) {
    QFile file;
    const int fd = ::open(fileNameBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) ::close(fd);
        return {};
    }
    return file.readAll();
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

bool alreadyDone(const QString& source, const QString& target) {
    long long sourceBytes = 0, targetBytes = 0;
    const long long made = modified(target, targetBytes);
    const long long changed = modified(source, sourceBytes);
    if (made < 0 || changed < 0 || made <= changed || targetBytes == 0) return false;
    const QByteArray bytes = readWhole(target);
    return bytes.size() == targetBytes && isWhole(bytes);
}

}  // namespace velmoran::cli
