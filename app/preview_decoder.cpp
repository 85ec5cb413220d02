#include "app/preview_decoder.h"

#include <webp/decode.h>

#include <QPainter>

#include <utility>

#include "imaging/reader_module.h"

namespace velmoran {
namespace {

// Transparent parts shown on white, as the panes show every picture.
QImage opaque(QImage image) {
    if (image.isNull() || !image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    if (out.isNull()) return out;
    out.fill(Qt::white);
    QPainter(&out).drawImage(0, 0, image);
    return out;
}

QImage decodeWebp(const std::uint8_t* data, std::size_t size) {
    int width = 0, height = 0;
    if (!WebPGetInfo(data, size, &width, &height)) return {};
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) return {};
    if (!WebPDecodeBGRAInto(data, size, image.bits(), std::size_t(image.sizeInBytes()), int(image.bytesPerLine())))
        return {};
    return opaque(std::move(image));
}

// AVIF and JPEG XL through their modules, opened on first use.
QImage decodeWritten(ReaderModuleId id, const std::uint8_t* data, std::size_t size) {
    const ReaderModule* m = readerModule(id).module;
    return m && m->decodeWritten ? opaque(m->decodeWritten(data, size)) : QImage();
}

}  // namespace

QImage decodePreview(encoders::Format format, const std::uint8_t* data, std::size_t size) {
    switch (format) {
    case encoders::Format::Webp: return decodeWebp(data, size);
    case encoders::Format::Avif: return decodeWritten(ReaderModuleId::Avif, data, size);
    case encoders::Format::Jxl: return decodeWritten(ReaderModuleId::Jxl, data, size);
    case encoders::Format::Png:
        return opaque(QImage::fromData(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), "PNG"));
    case encoders::Format::Jpeg: break;
    }
    return {};
}

}  // namespace velmoran
