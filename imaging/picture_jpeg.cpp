#include "imaging/picture_jpeg.h"

#include "imaging/file_names.h"
#include "jpeg/jpeg_saver.h"

namespace velmoran {

using codecs::Result;
using codecs::Status;

std::optional<JpegPixels> jpegPixelsOf(const QImage& picture, int width, int height) {
    if (picture.format() != QImage::Format_RGB32 || picture.width() < width || picture.height() < height ||
        width < 1 || height < 1)
        return std::nullopt;
    // The rows are coded straight from the picture: the same bytes as from a
    // bottom-up canvas, without a copy of the picture.
    return JpegPixels{picture.constBits(), width, height, static_cast<int>(picture.bytesPerLine()), false};
}

Result SavePictureAsJpeg(JpegEncoder& encoder, const QString& fileName, int quality, const QImage& picture,
                         int newWidth, int newHeight, const JpegOptions& options) {
    if (newWidth < 1 || newHeight < 1) return Result::failure(Status::InvalidArgument, "no pixels to write");
    const auto pixels = jpegPixelsOf(picture, newWidth, newHeight);
    if (!pixels) return Result::failure(Status::InvalidArgument, "the picture is smaller than the size to write");
    return SaveJpeg(encoder, *pixels, quality, fileNameBytes(fileName).toStdString(), options);
}

Result SavePictureAsJpeg(const QString& fileName, int quality, const QImage& picture, int newWidth, int newHeight,
                         const JpegOptions& options) {
    JpegEncoder encoder;
    return SavePictureAsJpeg(encoder, fileName, quality, picture, newWidth, newHeight, options);
}

bool EncodePictureAsJpeg(JpegEncoder& encoder, int quality, const QImage& picture, int newWidth, int newHeight,
                         const JpegOptions& options) {
    const auto pixels = jpegPixelsOf(picture, newWidth, newHeight);
    return pixels && encoder.encode(*pixels, quality, options);
}

std::optional<QualityForSize> qualityForSize(JpegEncoder& encoder, const QImage& picture, int width, int height,
                                             std::size_t maxBytes, const JpegOptions& options,
                                             std::optional<SizeAtQuality> known) {
    const auto pixels = jpegPixelsOf(picture, width, height);
    if (!pixels) return std::nullopt;
    return qualityForSize(encoder, *pixels, maxBytes, options, known);
}

void EnsureExtension(QString& fileName, const QString& extension) {
    if (fileName.isEmpty()) return;
    const QString ext = extension.toLower();
    const qsizetype filePart = fileName.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < filePart) {
        fileName += QLatin1Char('.') + ext;
        return;
    }
    if (fileName.mid(dot + 1).toLower() == ext) return;
    fileName = fileName.left(dot + 1) + ext;
}

}  // namespace velmoran
