#include "imaging/png_reader.h"

#include <QLoggingCategory>

#include <png.h>

#include <cstring>

#include "imaging/picture_memory.h"
#include "imaging/resample.h"

namespace velmoran {
namespace {

Q_LOGGING_CATEGORY(lcPng, "velmoran.png")

std::uint32_t be32(const QByteArray& b, qsizetype at) {
    return std::uint32_t(uchar(b[at])) << 24 | uchar(b[at + 1]) << 16 | uchar(b[at + 2]) << 8 | uchar(b[at + 3]);
}

// Hands libpng's last message on, then lets go of what it holds.
PngPicture failed(png_image& png, PngStatus status) {
    if (png.message[0] != '\0') qCWarning(lcPng, "libpng error: %s", png.message);
    png_image_free(&png);
    return PngPicture{QImage(), status};
}

bool outOfMemory(const png_image& png) { return std::strstr(png.message, "memory") != nullptr; }

}  // namespace

bool isPng(const QByteArray& bytes) { return bytes.startsWith("\x89PNG\r\n\x1A\n"); }

QSize pngHeaderSize(const QByteArray& b) {
    if (!isPng(b) || b.size() < 24 || b.mid(12, 4) != "IHDR") return {};
    const std::uint32_t width = be32(b, 16), height = be32(b, 20);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return {};
    return QSize(int(width), int(height));
}

PngPicture readPng(const QByteArray& bytes) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), std::size_t(bytes.size())))
        return failed(png, outOfMemory(png) ? PngStatus::OutOfMemory : PngStatus::Damaged);
    const bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
    const QSize size(int(png.width), int(png.height));
    // Little-endian B, G, R, A bytes are Qt's 32-bit pixels; an opaque
    // picture's alpha bytes come out 255, as RGB32 wants them.
    png.format = PNG_FORMAT_BGRA;
    QImage image = alpha ? QImage(size, QImage::Format_ARGB32) : newRgb32Picture(size);
    if (image.isNull()) return failed(png, PngStatus::OutOfMemory);
    if (!png_image_finish_read(&png, nullptr, image.bits(), png_int_32(image.bytesPerLine()), nullptr))
        return failed(png, outOfMemory(png) ? PngStatus::OutOfMemory : PngStatus::Damaged);
    if (png.warning_or_error & PNG_IMAGE_WARNING) qCInfo(lcPng, "libpng warning: %s", png.message);
    if (alpha) image = opaqueRgb32(image);
    if (image.isNull()) return PngPicture{QImage(), PngStatus::OutOfMemory};
    return PngPicture{std::move(image), PngStatus::Ok};
}

}  // namespace velmoran
