#include "imaging/picture_metadata.h"

#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

#include "imaging/file_names.h"

namespace velmoran {
namespace {

// ---- JPEG markers -------------------------------------------------------

constexpr char kExifId[] = "Exif\0\0";           // 6 bytes
constexpr char kIccId[] = "ICC_PROFILE\0";       // 12 bytes, then sequence number and count

bool readExactly(QFile& file, char* to, qint64 count) { return file.read(to, count) == count; }

// ---- TIFF structure -----------------------------------------------------

constexpr quint16 kOrientation = 0x0112;
constexpr quint16 kExifIfd = 0x8769;
constexpr quint16 kGpsIfd = 0x8825;
constexpr quint16 kInteropIfd = 0xA005;
constexpr quint16 kPixelWidth = 0xA002;
constexpr quint16 kPixelHeight = 0xA003;
constexpr quint16 kThumbnailOffset = 0x0201;
constexpr quint16 kThumbnailLength = 0x0202;

// Bytes per value of the TIFF field types (unknown types count as bytes).
int typeSize(quint16 type) {
    switch (type) {
    case 3: case 8: return 2;           // SHORT, SSHORT
    case 4: case 9: case 11: return 4;  // LONG, SLONG, FLOAT
    case 5: case 10: case 12: return 8; // RATIONAL, SRATIONAL, DOUBLE
    default: return 1;
    }
}

using Range = std::pair<quint64, quint64>;  // [begin, end)

class Tiff {
public:
    explicit Tiff(QByteArray bytes) : b_(std::move(bytes)) {
        if (b_.size() < 8) return;
        if (b_.startsWith("II*\0")) little_ = true;
        else if (b_.startsWith(QByteArray("MM\0*", 4))) little_ = false;
        else return;
        ok_ = true;
    }
    bool ok() const { return ok_; }
    QByteArray& bytes() { return b_; }

    bool in(quint64 at, quint64 count) const { return at + count <= quint64(b_.size()); }

    quint32 get(quint64 at, int size) const {
        quint32 v = 0;
        for (int i = 0; i < size; ++i) {
            const quint32 byte = quint8(b_[qsizetype(at + (little_ ? size - 1 - i : i))]);
            v = (v << 8) | byte;
        }
        return v;
    }
    void put(quint64 at, int size, quint32 v) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (little_ ? i : size - 1 - i);
            b_[qsizetype(at + i)] = char((v >> shift) & 0xFF);
        }
    }

private:
    QByteArray b_;
    bool little_ = true;
    bool ok_ = false;
};

struct Entry {
    quint16 tag, type;
    quint32 count;
    quint64 field;  // where the 4-byte value-or-offset field lies
};

// One directory: its entries, and the ranges it and its values take.
struct Directory {
    quint64 at = 0;
    std::vector<Entry> entries;
    quint64 nextLinkAt = 0;  // where the offset of the next directory is stored
    std::vector<Range> ranges;
};

bool readDirectory(const Tiff& t, quint64 at, Directory& d) {
    if (!t.in(at, 2)) return false;
    const quint32 n = t.get(at, 2);
    if (!t.in(at + 2, quint64(n) * 12 + 4)) return false;
    d.at = at;
    d.nextLinkAt = at + 2 + quint64(n) * 12;
    d.ranges.push_back({at, d.nextLinkAt + 4});
    for (quint32 i = 0; i < n; ++i) {
        const quint64 e = at + 2 + quint64(i) * 12;
        Entry entry{quint16(t.get(e, 2)), quint16(t.get(e + 2, 2)), t.get(e + 4, 4), e + 8};
        const quint64 size = quint64(entry.count) * typeSize(entry.type);
        if (size > 4) {
            const quint64 offset = t.get(entry.field, 4);
            if (!t.in(offset, size)) return false;
            d.ranges.push_back({offset, offset + size});
        }
        d.entries.push_back(entry);
    }
    return true;
}

const Entry* find(const Directory& d, quint16 tag) {
    for (const Entry& e : d.entries)
        if (e.tag == tag) return &e;
    return nullptr;
}

bool overlaps(const Range& r, const std::vector<Range>& kept) {
    return std::any_of(kept.begin(), kept.end(), [&](const Range& k) { return r.first < k.second && k.first < r.second; });
}

}  // namespace

JpegMetadata readJpegMetadata(const QString& path) {
    JpegMetadata out;
    QFile file;
    const int fd = ::open(fileNameBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return out;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return out;
    }
    QByteArray exif, icc;
    char soi[2];
    if (!readExactly(file, soi, 2) || quint8(soi[0]) != 0xFF || quint8(soi[1]) != 0xD8) return out;
    std::map<int, QByteArray> iccChunks;
    int iccCount = 0;
    for (;;) {
        char head[2];
        if (!readExactly(file, head, 2) || quint8(head[0]) != 0xFF) break;
        const quint8 marker = quint8(head[1]);
        if (marker == 0xFF) {  // fill byte: the marker follows
            file.seek(file.pos() - 1);
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break;  // the coded data or the end: no more headers
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        char len[2];
        if (!readExactly(file, len, 2)) break;
        const int length = (quint8(len[0]) << 8 | quint8(len[1])) - 2;
        if (length < 0) break;
        const QByteArray payload = file.read(length);
        if (payload.size() != length) break;
        if (marker == 0xE1 && exif.isEmpty() && payload.startsWith(QByteArray(kExifId, 6))) {
            exif = payload.mid(6);
        } else if (marker == 0xE2 && payload.size() > 14 && payload.startsWith(QByteArray(kIccId, 12))) {
            iccChunks[quint8(payload[12])] = payload.mid(14);
            iccCount = quint8(payload[13]);
        }
    }
    // The profile only when every one of its chunks is there.
    if (iccCount > 0 && int(iccChunks.size()) == iccCount && iccChunks.begin()->first == 1 &&
        iccChunks.rbegin()->first == iccCount)
        for (const auto& chunk : iccChunks) icc += chunk.second;
    out.exif = exif.toStdString();
    out.icc = icc.toStdString();
    return out;
}

QByteArray uprightExif(const QByteArray& tiff, QSize newSize) {
    Tiff t(tiff);
    if (!t.ok()) return {};
    std::vector<Range> kept = {{0, 8}};
    Directory ifd0;
    if (!readDirectory(t, t.get(4, 4), ifd0)) return {};
    kept.insert(kept.end(), ifd0.ranges.begin(), ifd0.ranges.end());
    if (const Entry* o = find(ifd0, kOrientation); o && o->type == 3) t.put(o->field, 2, 1);

    // The sub-directories that stay: EXIF, GPS, and the EXIF one's interoperability.
    std::set<quint64> seen = {ifd0.at};
    auto keepSub = [&](const Directory& parent, quint16 tag, Directory& sub) {
        const Entry* e = find(parent, tag);
        if (!e) return false;
        const quint64 at = t.get(e->field, 4);
        if (!seen.insert(at).second || !readDirectory(t, at, sub)) return false;
        kept.insert(kept.end(), sub.ranges.begin(), sub.ranges.end());
        return true;
    };
    Directory exif, gps, interop;
    if (keepSub(ifd0, kExifIfd, exif)) {
        keepSub(exif, kInteropIfd, interop);
        const std::pair<quint16, int> sides[2] = {{kPixelWidth, newSize.width()}, {kPixelHeight, newSize.height()}};
        for (const auto& [tag, value] : sides)
            if (const Entry* e = find(exif, tag); e && e->count == 1 && (e->type == 3 || e->type == 4))
                t.put(e->field, typeSize(e->type), quint32(value));
    }
    keepSub(ifd0, kGpsIfd, gps);

    // The thumbnail: its directory and picture are cut off when they lie
    // behind everything kept, and blanked where they lie between.
    std::vector<Range> dropped;
    const quint64 ifd1At = t.get(ifd0.nextLinkAt, 4);
    Directory ifd1;
    if (ifd1At != 0 && !seen.count(ifd1At) && readDirectory(t, ifd1At, ifd1)) {
        dropped = ifd1.ranges;
        const Entry* offset = find(ifd1, kThumbnailOffset);
        const Entry* length = find(ifd1, kThumbnailLength);
        if (offset && length) {
            const quint64 from = t.get(offset->field, typeSize(offset->type) == 2 ? 2 : 4);
            const quint64 count = t.get(length->field, typeSize(length->type) == 2 ? 2 : 4);
            if (t.in(from, count)) dropped.push_back({from, from + count});
        }
    }
    t.put(ifd0.nextLinkAt, 4, 0);
    quint64 end = 0;
    for (const Range& r : kept) end = std::max(end, r.second);
    for (const Range& r : dropped)
        if (!overlaps(r, kept))
            std::fill(t.bytes().begin() + qsizetype(std::min(r.first, end)),
                      t.bytes().begin() + qsizetype(std::min(r.second, end)), '\0');
    t.bytes().truncate(qsizetype(end));
    return t.bytes();
}

JpegMetadata metadataForCopy(const QString& path, QSize newSize) {
    JpegMetadata m = readJpegMetadata(path);
    if (!m.exif.empty()) m.exif = uprightExif(QByteArray::fromStdString(m.exif), newSize).toStdString();
    return m;
}

}  // namespace velmoran
