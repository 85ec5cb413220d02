#include "app/picture_encoder.h"

#include <QPainter>

#include "codecs/sink.h"
#include "encoders/encode.h"
#include "imaging/picture_jpeg.h"

namespace velmoran {

namespace {

// `part` painted over white, in `format`.
QImage onWhite(const QImage& part, QImage::Format format) {
    QImage flat(part.size(), format);
    if (flat.isNull()) return flat;
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, part);
    return flat;
}

// `part` in `format`: itself when it already is (no copy).
QImage inFormat(const QImage& part, QImage::Format format) {
    return part.format() == format ? part : part.convertToFormat(format);
}

}  // namespace

encoders::Pixels packedPixels(const QImage& picture, int width, int height, bool keepAlpha, QImage& packed) {
    // A view of the top-left part, without a copy.
    const QImage part(picture.constBits(), width, height, picture.bytesPerLine(), picture.format());
    const bool alpha = keepAlpha && picture.hasAlphaChannel();
    // 32-bit 0xAARRGGBB pixels lie in memory as B, G, R, A on a little-endian
    // machine, which the encoders take as they are: a picture already in
    // RGB32 (or ARGB32 with its alpha kept) is not copied.
    const bool bgra = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if (alpha) packed = bgra ? inFormat(part, QImage::Format_ARGB32) : part.convertToFormat(QImage::Format_RGBA8888);
    else if (picture.hasAlphaChannel()) packed = onWhite(part, bgra ? QImage::Format_RGB32 : QImage::Format_RGB888);
    else packed = bgra ? inFormat(part, QImage::Format_RGB32) : part.convertToFormat(QImage::Format_RGB888);
    if (packed.isNull()) return {};
    return encoders::Pixels{packed.constBits(), width, height, packed.bytesPerLine(), alpha, bgra};
}

encoders::Metadata metadataOf(const JpegMetadata& markers) {
    encoders::Metadata m;
    m.exif.assign(markers.exif.begin(), markers.exif.end());
    m.icc.assign(markers.icc.begin(), markers.icc.end());
    m.software = markers.comment;
    return m;
}

bool PictureEncoder::encode(const QImage& picture, int width, int height, const OutputSettings& settings) {
    jpegLast_ = settings.format == encoders::Format::Jpeg;
    if (jpegLast_) {
        const bool ok = EncodePictureAsJpeg(jpeg_, settings.quality, picture, width, height, settings.jpeg);
        error_ = ok ? std::string() : jpeg_.error();
        return ok;
    }
    bytes_.clear();
    if (picture.isNull() || width < 1 || height < 1 || width > picture.width() || height > picture.height()) {
        error_ = "no picture of that size";
        return false;
    }
    const encoders::Pixels pixels =
        packedPixels(picture, width, height, encoders::takesAlpha(settings.format), packed_);
    if (!pixels.data) {
        error_ = "out of memory";
        return false;
    }
    encoders::EncodeOptions options;
    options.quality = settings.quality;
    options.lossless = settings.lossless;
    options.effort = settings.effort;
    options.threads = settings.threads;
    options.metadata = metadataOf(settings.jpeg.metadata);
    codecs::MemorySink sink;
    sink.bytes.swap(bytes_);
    const codecs::Result result = encoders::encode(settings.format, pixels, options, sink);
    bytes_.swap(sink.bytes);
    if (!result || sink.failed()) {
        bytes_.clear();
        error_ = result ? std::string("out of memory") : result.message;
        return false;
    }
    error_.clear();
    return true;
}

const std::uint8_t* PictureEncoder::data() const { return jpegLast_ ? jpeg_.data() : bytes_.data(); }
std::size_t PictureEncoder::size() const { return jpegLast_ ? jpeg_.size() : bytes_.size(); }

std::optional<QualityForSize> qualityWithinSize(PictureEncoder& encoder, const QImage& picture, int width,
                                                int height, std::size_t maxBytes, const OutputSettings& settings) {
    if (settings.format == encoders::Format::Jpeg)
        return qualityForSize(encoder.jpeg(), picture, width, height, maxBytes, settings.jpeg);
    QualityForSize found;
    OutputSettings at = settings;
    auto sizeAt = [&](int quality) -> std::optional<std::size_t> {
        at.quality = quality;
        ++found.encodes;
        if (!encoder.encode(picture, width, height, at)) return std::nullopt;
        return encoder.size();
    };
    auto keep = [&](int quality) {
        found.quality = quality;
        found.bytes = encoder.size();
        found.file.assign(encoder.data(), encoder.data() + encoder.size());
    };
    if (!encoders::usesQuality(settings.format) || settings.lossless) {
        const auto bytes = sizeAt(settings.quality);
        if (!bytes) return std::nullopt;
        if (*bytes <= maxBytes) keep(100);
        found.bytes = *bytes;
        return found;
    }
    // The answer lies in [low, high): `low` fits (0 = none known yet), `high` does not.
    int low = 0, high = 101;
    while (high - low > 1) {
        const int mid = low == 0 && high == 101 ? 75 : (low + high) / 2;
        const auto bytes = sizeAt(mid);
        if (!bytes) return std::nullopt;
        if (*bytes <= maxBytes) {
            low = mid;
            keep(mid);
        } else {
            high = mid;
            if (mid == 1) found.bytes = *bytes;
        }
    }
    if (low == 0) found.file.clear();
    return found;
}

}  // namespace velmoran
