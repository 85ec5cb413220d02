#include "app/compression_engine.h"

#include "platform/jpeg_saver.h"

namespace velmoran {

bool CompressionEngine::makePreview(const QImage& picture, int width, int height, int quality) {
    if (!EncodePictureAsJpeg(encoder, quality, picture, width, height)) return false;
    return decoder.decode(encoder.data(), encoder.size(), QSize(width, height), preview) == JpegDecodeStatus::Ok;
}

}  // namespace velmoran
