#include "platform/turbo_jpeg.h"

#include <turbojpeg.h>

#include <cstring>

#include "platform/picture_memory.h"

namespace velmoran {
namespace {

std::string lastError(void* handle) { return tjGetErrorStr2(static_cast<tjhandle>(handle)); }

}  // namespace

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
