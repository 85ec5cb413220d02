#include "app/compression_engine.h"

#include <utility>

#include "imaging/picture_jpeg.h"

namespace velmoran {

JpegOptions CompressionEngine::jpegOptions() const {
    JpegOptions options;
    options.metadata.comment = mark;
    return options;
}

bool CompressionEngine::makePreview(const QImage& picture, int width, int height, int quality) {
    if (!EncodePictureAsJpeg(encoder, quality, picture, width, height, jpegOptions())) return false;
    if (decoder.decode(encoder.data(), encoder.size(), QSize(width, height), spare_) != JpegDecodeStatus::Ok)
        return false;
    std::swap(preview, spare_);
    return true;
}

}  // namespace velmoran
