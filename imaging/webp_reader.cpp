// WebP through libwebp: lossy and lossless pictures decoded straight to the
// size asked for (libwebp scales while it decodes), the first frame of an
// animation through its demuxer; the ICC profile and the EXIF orientation
// from the container's chunks.

#include <webp/decode.h>
#include <webp/demux.h>

#include <cmath>
#include <cstring>

#include "imaging/exif_orientation.h"
#include "imaging/format_adaptors.h"

namespace velmoran {
namespace {

const uint8_t* dataOf(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

bool isWebp(const QByteArray& b) {
    return b.size() >= 12 && std::memcmp(b.constData(), "RIFF", 4) == 0 && std::memcmp(b.constData() + 8, "WEBP", 4) == 0;
}

// Whether the RIFF header promises more bytes than the file has.
bool cutOff(const QByteArray& b) {
    const quint64 riff = quint64(uchar(b[4])) | quint64(uchar(b[5])) << 8 | quint64(uchar(b[6])) << 16 |
                         quint64(uchar(b[7])) << 24;
    return riff + 8 > quint64(b.size());
}

LoadError errorOf(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OK: return LoadError::None;
    case VP8_STATUS_OUT_OF_MEMORY: return LoadError::OutOfMemory;
    case VP8_STATUS_NOT_ENOUGH_DATA: return LoadError::Truncated;
    case VP8_STATUS_UNSUPPORTED_FEATURE: return LoadError::Unsupported;
    default: return LoadError::Damaged;
    }
}

// The ICC profile and the orientation from the extended format's chunks.
struct Chunks {
    QByteArray icc;
    int orientation = 1;
};

Chunks readChunks(const QByteArray& bytes) {
    Chunks out;
    WebPData data{dataOf(bytes), std::size_t(bytes.size())};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux) return out;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        out.icc = QByteArray(reinterpret_cast<const char*>(chunk.chunk.bytes), qsizetype(chunk.chunk.size));
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        out.orientation = exifBlockOrientation(chunk.chunk.bytes, chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return out;
}

// The size (as stored) that covers `wanted` (as stored) with the picture's
// proportions; `stored` itself unless that halves a side or more.
QSize scaledSize(QSize stored, QSize wanted) {
    if (wanted.isEmpty()) return stored;
    const double s = std::max(double(wanted.width()) / stored.width(), double(wanted.height()) / stored.height());
    if (s > 0.5) return stored;
    return QSize(std::max(wanted.width(), int(std::ceil(stored.width() * s))),
                 std::max(wanted.height(), int(std::ceil(stored.height() * s))));
}

// The first frame of an animation, composed on its canvas.
DecodedPicture firstFrame(const QByteArray& bytes, DecodedPicture out) {
    WebPData data{dataOf(bytes), std::size_t(bytes.size())};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) return decodeFailure(LoadError::Damaged, out.size);
    WebPAnimInfo info;
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetInfo(decoder, &info) || !WebPAnimDecoderGetNext(decoder, &frame, &timestamp)) {
        WebPAnimDecoderDelete(decoder);
        return decodeFailure(LoadError::Damaged, out.size);
    }
    QImage canvas(frame, int(info.canvas_width), int(info.canvas_height), int(info.canvas_width) * 4,
                  QImage::Format_ARGB32);
    out.pixels = canvas.copy();
    WebPAnimDecoderDelete(decoder);
    if (out.pixels.isNull()) return decodeFailure(LoadError::OutOfMemory, out.size);
    return out;
}

DecodedPicture readSize(const QByteArray& bytes) {
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(dataOf(bytes), std::size_t(bytes.size()), &features);
    if (status != VP8_STATUS_OK) return decodeFailure(errorOf(status));
    if (cutOff(bytes)) return decodeFailure(LoadError::Truncated);
    DecodedPicture out;
    const Chunks chunks = readChunks(bytes);
    out.icc = chunks.icc;
    out.orientation = chunks.orientation;
    out.size = uprightSize(QSize(features.width, features.height), out.orientation);
    if (beyondMaxPixels(out.size)) return decodeFailure(LoadError::TooLarge, out.size);
    return out;
}

DecodedPicture decode(const QByteArray& bytes, const WantedSize& wanted) {
    DecodedPicture out = readSize(bytes);
    if (!out.ok()) return out;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return decodeFailure(LoadError::Unsupported, out.size);
    WebPGetFeatures(dataOf(bytes), std::size_t(bytes.size()), &config.input);
    if (config.input.has_animation) return firstFrame(bytes, std::move(out));

    const QSize stored(config.input.width, config.input.height);
    const QSize target = wanted ? uprightSize(wanted(out.size), out.orientation) : QSize();
    const QSize scaled = scaledSize(stored, target);
    out.pixels = QImage(scaled, config.input.has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.pixels.isNull()) return decodeFailure(LoadError::OutOfMemory, out.size);
    if (scaled != stored) {
        config.options.use_scaling = 1;
        config.options.scaled_width = scaled.width();
        config.options.scaled_height = scaled.height();
    }
    // Straight into the image: BGRA bytes are Qt's 32-bit pixels on this
    // little-endian machine; without alpha libwebp writes 255 there.
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.pixels.bits();
    config.output.u.RGBA.stride = int(out.pixels.bytesPerLine());
    config.output.u.RGBA.size = std::size_t(out.pixels.sizeInBytes());
    const VP8StatusCode status = WebPDecode(dataOf(bytes), std::size_t(bytes.size()), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return decodeFailure(errorOf(status), out.size);
    return out;
}

}  // namespace

const FormatAdaptor kWebpAdaptor{"WebP", isWebp, decode, readSize, nullptr};

}  // namespace velmoran
