#include "jpeg/jpeg_saver.h"

#include <new>

#include "codecs/sink.h"

namespace velmoran {

using codecs::Result;
using codecs::Status;

DibCanvas CreateDibCanvas(int newWidth, int newHeight) {
    DibCanvas canvas;
    if (newWidth < 1 || newHeight < 1) return canvas;
    try {
        canvas.bits.resize(std::size_t(newWidth) * 4 * std::size_t(newHeight));
    } catch (const std::bad_alloc&) {
        return canvas;
    }
    canvas.width = newWidth;
    canvas.height = newHeight;
    canvas.bytesPerRow = newWidth * 4;
    return canvas;
}

Result GDIPlusJPGConvertor::SaveDIB(int picW, int picH, const void* bits, const std::string& destFilename,
                                    int JPGQuality, const JpegOptions& options) {
    const JpegPixels pixels{static_cast<const std::uint8_t*>(bits), picW, picH, picW * 4, true};
    return SaveJpeg(encoder_, pixels, JPGQuality, destFilename, options);
}

Result SaveJpeg(JpegEncoder& encoder, const JpegPixels& pixels, int quality, const std::string& path,
                const JpegOptions& options) {
    if (!encoder.encode(pixels, quality, options)) return Result::failure(Status::InvalidArgument, encoder.error());
    return codecs::writeFileAtomically(path, encoder.data(), encoder.size());
}

}  // namespace velmoran
