#include "platform/turbo_jpeg.h"

#include <turbojpeg.h>

#include <cstring>

#include "platform/picture_memory.h"

namespace velmoran {
namespace {

std::string lastError(void* handle) { return tjGetErrorStr2(static_cast<tjhandle>(handle)); }

}  // namespace

JpegEncoder::JpegEncoder() : handle_(tjInitCompress()) {}

JpegEncoder::~JpegEncoder() {
    if (buffer_) tjFree(buffer_);
    if (handle_) tjDestroy(static_cast<tjhandle>(handle_));
}

bool JpegEncoder::encode(const std::uint8_t* rows, int width, int height, int pitch, bool bottomUp,
                         int quality) {
    size_ = 0;
    if (!handle_) return fail("TurboJPEG could not start");
    if (!rows || width < 1 || height < 1 || quality < 1 || quality > 100)
        return fail("invalid picture or quality");
    // The worst case size is reserved once, so the encoder never reallocates.
    unsigned long needed = tjBufSize(width, height, TJSAMP_420);
    if (needed == static_cast<unsigned long>(-1)) return fail("picture too large");
    if (needed > capacity_) {
        if (buffer_) tjFree(buffer_);
        buffer_ = tjAlloc(static_cast<int>(needed));
        capacity_ = buffer_ ? needed : 0;
        if (!buffer_) return fail("out of memory");
    }
    unsigned long written = capacity_;
    int flags = TJFLAG_NOREALLOC | (bottomUp ? TJFLAG_BOTTOMUP : 0);
    if (tjCompress2(static_cast<tjhandle>(handle_), rows, width, pitch, height, TJPF_BGRX, &buffer_, &written,
                    TJSAMP_420, quality, flags) != 0)
        return fail(lastError(handle_));
    size_ = written;
    return true;
}

bool JpegEncoder::encode(const QImage& rgb32, int quality) {
    if (rgb32.format() != QImage::Format_RGB32) return fail("not an RGB32 picture");
    return encode(rgb32.constBits(), rgb32.width(), rgb32.height(), static_cast<int>(rgb32.bytesPerLine()),
                  false, quality);
}

JpegDecoder::JpegDecoder() : handle_(tjInitDecompress()) {}

JpegDecoder::~JpegDecoder() {
    if (handle_) tjDestroy(static_cast<tjhandle>(handle_));
}

bool JpegDecoder::readHeader(const std::uint8_t* data, std::size_t size, JpegHeader& header) {
    int subsamp = 0, colorspace = 0;
    if (handle_ && tjDecompressHeader3(static_cast<tjhandle>(handle_), data, size, &header.width, &header.height,
                                       &subsamp, &colorspace) == 0)
        return true;
    error_ = handle_ ? lastError(handle_) : "TurboJPEG could not start";
    return false;
}

JpegDecodeStatus JpegDecoder::decode(const std::uint8_t* data, std::size_t size, QSize scaled, QImage& image) {
    if (!handle_) return fail("TurboJPEG could not start");
    // A buffer someone else still holds is replaced, not copied and overwritten.
    if (image.size() != scaled || image.format() != QImage::Format_RGB32 || !image.isDetached()) {
        image = newRgb32Picture(scaled);
        if (image.isNull()) return fail("out of memory");
    }
    auto* handle = static_cast<tjhandle>(handle_);
    if (tjDecompress2(handle, data, size, image.bits(), scaled.width(), static_cast<int>(image.bytesPerLine()),
                      scaled.height(), TJPF_BGRX, 0) == 0)
        return JpegDecodeStatus::Ok;
    error_ = lastError(handle_);
    if (tjGetErrorCode(handle) != TJERR_WARNING) return JpegDecodeStatus::Failed;
    // Other warnings (stray bytes before a marker and the like) are common in
    // camera files and leave a complete picture; a missing end does not.
    if (error_.find("Premature end") != std::string::npos) return JpegDecodeStatus::Truncated;
    return JpegDecodeStatus::Ok;
}

QSize scaledDecodeSize(QSize stored, QSize wanted) {
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    QSize best = stored;
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor& f = factors[i];
        if (f.num >= f.denom) continue;  // enlarging factors
        QSize s(TJSCALED(stored.width(), f), TJSCALED(stored.height(), f));
        if (s.width() >= wanted.width() && s.height() >= wanted.height() &&
            qint64(s.width()) * s.height() < qint64(best.width()) * best.height())
            best = s;
    }
    return best;
}

}  // namespace velmoran
