#include "imaging/bmff_boxes.h"

#include <cctype>
#include <cstring>

namespace velmoran {

bool boxesCutOff(const QByteArray& b) {
    const auto* d = reinterpret_cast<const uchar*>(b.constData());
    const quint64 n = quint64(b.size());
    quint64 at = 0;
    while (at + 8 <= n) {
        quint64 size = quint64(d[at]) << 24 | quint64(d[at + 1]) << 16 | quint64(d[at + 2]) << 8 | d[at + 3];
        if (size == 1) {  // a 64-bit size follows the type
            if (at + 16 > n) return true;
            size = 0;
            for (int i = 0; i < 8; ++i) size = size << 8 | d[at + 8 + i];
        }
        for (int i = 4; i < 8; ++i)  // not a box at all: damaged rather than cut off
            if (!std::isalnum(d[at + i]) && d[at + i] != ' ') return false;
        if (size == 0) return false;  // the last box, to the end of the file
        if (size < 8 || size > n - at) return size >= 8;
        at += size;
    }
    return at < n;
}

bool hasBrand(const QByteArray& b, const char* brand) {
    if (b.size() < 16 || std::memcmp(b.constData() + 4, "ftyp", 4) != 0) return false;
    const auto* d = reinterpret_cast<const uchar*>(b.constData());
    const quint32 size = quint32(d[0]) << 24 | quint32(d[1]) << 16 | quint32(d[2]) << 8 | d[3];
    if (size < 16 || size > quint64(b.size())) return false;
    // The major brand, the minor version, then the compatible brands.
    for (quint32 at = 8; at + 4 <= size; at += at == 8 ? 8 : 4)
        if (std::memcmp(d + at, brand, 4) == 0) return true;
    return false;
}

}  // namespace velmoran
