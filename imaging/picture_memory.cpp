#include "imaging/picture_memory.h"

#include <sys/mman.h>

#include <cstddef>
#include <limits>

namespace velmoran {
namespace {

// Below this size the ordinary allocator is as quick.
constexpr std::size_t kLargePicture = std::size_t(8) << 20;

struct Mapping {
    void* address;
    std::size_t length;
};

void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

}  // namespace

QImage newRgb32Picture(QSize size) {
    if (size.isEmpty()) return QImage();
    const std::size_t bytesPerLine = std::size_t(size.width()) * 4;
    const std::size_t length = bytesPerLine * std::size_t(size.height());
    if (length < kLargePicture || bytesPerLine > std::size_t(std::numeric_limits<qsizetype>::max() / 2))
        return QImage(size, QImage::Format_RGB32);
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) return QImage();
#ifdef MADV_HUGEPAGE
    madvise(address, length, MADV_HUGEPAGE);
#endif
    auto* mapping = new Mapping{address, length};
    QImage image(static_cast<uchar*>(address), size.width(), size.height(), qsizetype(bytesPerLine),
                 QImage::Format_RGB32, unmap, mapping);
    if (image.isNull()) unmap(mapping);
    return image;
}

}  // namespace velmoran
