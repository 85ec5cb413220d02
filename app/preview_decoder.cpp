#include "app/preview_decoder.h"

#include <avif/avif.h>
#include <jxl/decode.h>
#include <webp/decode.h>

#include <QPainter>

#include <memory>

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

QImage decodeAvif(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<avifDecoder, void (*)(avifDecoder*)> decoder(avifDecoderCreate(), avifDecoderDestroy);
    std::unique_ptr<avifImage, void (*)(avifImage*)> image(avifImageCreateEmpty(), avifImageDestroy);
    if (!decoder || !image || avifDecoderReadMemory(decoder.get(), image.get(), data, size) != AVIF_RESULT_OK)
        return {};
    QImage out(int(image->width), int(image->height), QImage::Format_ARGB32);
    if (out.isNull()) return {};
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.depth = 8;
    rgb.pixels = out.bits();
    rgb.rowBytes = std::uint32_t(out.bytesPerLine());
    if (avifImageYUVToRGB(image.get(), &rgb) != AVIF_RESULT_OK) return {};
    return opaque(std::move(out));
}

QImage decodeJxl(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<JxlDecoder, void (*)(JxlDecoder*)> decoder(JxlDecoderCreate(nullptr), JxlDecoderDestroy);
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS)
        return {};
    JxlDecoderSetInput(decoder.get(), data, size);
    JxlDecoderCloseInput(decoder.get());
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QImage image;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) return {};
            image = QImage(int(info.xsize), int(info.ysize), QImage::Format_RGBA8888);
            if (image.isNull()) return {};
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            // Rows packed without padding: 4 bytes a pixel keep QImage's rows aligned.
            if (image.isNull() || JxlDecoderSetImageOutBuffer(decoder.get(), &format, image.bits(),
                                                              std::size_t(image.sizeInBytes())) != JXL_DEC_SUCCESS)
                return {};
        } else if (status == JXL_DEC_FULL_IMAGE) {
            continue;
        } else if (status == JXL_DEC_SUCCESS) {
            return opaque(std::move(image));
        } else {
            return {};
        }
    }
}

}  // namespace

QImage decodePreview(encoders::Format format, const std::uint8_t* data, std::size_t size) {
    switch (format) {
    case encoders::Format::Webp: return decodeWebp(data, size);
    case encoders::Format::Avif: return decodeAvif(data, size);
    case encoders::Format::Jxl: return decodeJxl(data, size);
    case encoders::Format::Png:
        return opaque(QImage::fromData(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), "PNG"));
    case encoders::Format::Jpeg: break;
    }
    return {};
}

}  // namespace velmoran
