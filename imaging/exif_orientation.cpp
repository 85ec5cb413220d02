#include "imaging/exif_orientation.h"

#include <QTransform>

#include <algorithm>

namespace velmoran {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

// Reads the TIFF structure inside an APP1 "Exif" block.
class TiffReader {
public:
    TiffReader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}

    int orientation() const {
        if (n_ < 8) return 1;
        if (p_[0] == 'I' && p_[1] == 'I') little_ = true;
        else if (p_[0] == 'M' && p_[1] == 'M') little_ = false;
        else return 1;
        if (u16(2) != 42) return 1;
        std::size_t ifd = u32(4);
        if (ifd + 2 > n_) return 1;
        std::size_t count = u16(ifd);
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t entry = ifd + 2 + i * 12;
            if (entry + 12 > n_) return 1;
            if (u16(entry) != kOrientationTag) continue;
            if (u16(entry + 2) != kTypeShort) return 1;
            int value = u16(entry + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
        return 1;
    }

private:
    std::uint16_t u16(std::size_t at) const {
        return little_ ? std::uint16_t(p_[at] | p_[at + 1] << 8) : std::uint16_t(p_[at] << 8 | p_[at + 1]);
    }
    std::uint32_t u32(std::size_t at) const {
        return little_ ? std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16
                       : std::uint32_t(u16(at)) << 16 | std::uint32_t(u16(at + 2));
    }

    const std::uint8_t* p_;
    std::size_t n_;
    mutable bool little_ = true;
};

}  // namespace

int jpegExifOrientation(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
    std::size_t at = 2;
    // Walk the marker segments up to the start of the scan.
    while (at + 4 <= size && data[at] == 0xFF) {
        std::uint8_t marker = data[at + 1];
        if (marker == 0xDA || marker == 0xD9) break;
        std::size_t length = std::size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || at + 2 + length > size) break;
        const std::uint8_t* body = data + at + 4;
        std::size_t bodySize = length - 2;
        static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
        if (marker == 0xE1 && bodySize > 6 && std::equal(kExif, kExif + 6, body))
            return TiffReader(body + 6, bodySize - 6).orientation();
        at += 2 + length;
    }
    return 1;
}

int exifBlockOrientation(const std::uint8_t* data, std::size_t size) {
    static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (size > 6 && std::equal(kExif, kExif + 6, data)) return TiffReader(data + 6, size - 6).orientation();
    return TiffReader(data, size).orientation();
}

QImage applyExifOrientation(const QImage& stored, int orientation) {
    switch (orientation) {
    case 2: return stored.mirrored(true, false);
    case 3: return stored.transformed(QTransform().rotate(180));
    case 4: return stored.mirrored(false, true);
    case 5: return stored.transformed(QTransform().rotate(90)).mirrored(true, false);  // transpose
    case 6: return stored.transformed(QTransform().rotate(90));
    case 7: return stored.transformed(QTransform().rotate(90)).mirrored(false, true);  // transverse
    case 8: return stored.transformed(QTransform().rotate(270));
    default: return stored;
    }
}

}  // namespace velmoran
