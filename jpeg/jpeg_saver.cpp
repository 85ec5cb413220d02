#include "jpeg/jpeg_saver.h"

#include <QFile>

#include <algorithm>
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

Result GDIPlusJPGConvertor::SaveDIB(int picW, int picH, const void* bits, const QString& destFilename,
                                    int JPGQuality, const JpegOptions& options) {
    if (!encoder_.encode(static_cast<const std::uint8_t*>(bits), picW, picH, picW * 4, true, JPGQuality, options))
        return Result::failure(Status::InvalidArgument, encoder_.error());
    return codecs::writeFileAtomically(QFile::encodeName(destFilename).toStdString(), encoder_.data(),
                                       encoder_.size());
}

Result SavePictureAsJpeg(JpegEncoder& encoder, const QString& fileName, int quality, const QImage& picture,
                         int newWidth, int newHeight, const JpegOptions& options) {
    if (picture.format() != QImage::Format_RGB32 || picture.width() < newWidth || picture.height() < newHeight)
        return Result::failure(Status::InvalidArgument, "the picture is smaller than the size to write");
    if (newWidth < 1 || newHeight < 1) return Result::failure(Status::InvalidArgument, "no pixels to write");
    // The rows are coded straight from the picture: the same bytes as from a
    // bottom-up canvas, without a copy of the picture.
    if (!EncodePictureAsJpeg(encoder, quality, picture, newWidth, newHeight, options))
        return Result::failure(Status::InvalidArgument, encoder.error());
    return codecs::writeFileAtomically(QFile::encodeName(fileName).toStdString(), encoder.data(), encoder.size());
}

Result SavePictureAsJpeg(const QString& fileName, int quality, const QImage& picture, int newWidth, int newHeight,
                         const JpegOptions& options) {
    JpegEncoder encoder;
    return SavePictureAsJpeg(encoder, fileName, quality, picture, newWidth, newHeight, options);
}

bool EncodePictureAsJpeg(JpegEncoder& encoder, int quality, const QImage& picture, int newWidth, int newHeight,
                         const JpegOptions& options) {
    if (picture.format() != QImage::Format_RGB32 || picture.width() < newWidth || picture.height() < newHeight)
        return false;
    return encoder.encode(picture.constBits(), newWidth, newHeight, static_cast<int>(picture.bytesPerLine()),
                          false, quality, options);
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
