#include "platform/picture_loader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include "platform/exif_orientation.h"
#include "platform/picture_completeness.h"
#include "platform/metafile.h"
#include "platform/resample.h"

namespace velmoran {
namespace {

QString reasonText(LoadError error, QSize size, const QString& detail) {
    switch (error) {
    case LoadError::Missing: return QStringLiteral("文件不存在。");
    case LoadError::Unreadable: return QStringLiteral("文件无法读取（%1）。").arg(detail);
    case LoadError::Truncated: return QStringLiteral("文件不完整，图片数据在结尾前中断。");
    case LoadError::Damaged: return QStringLiteral("图片数据已损坏。");
    case LoadError::NotAPicture:
        return QStringLiteral("这不是能打开的图片文件（可打开 BMP、JPEG、GIF、ICO、CUR、WMF、EMF）。");
    case LoadError::TooLarge:
        return QStringLiteral("图片太大（%1 x %2 像素），最多能打开 %3 万像素的图片。")
            .arg(size.width())
            .arg(size.height())
            .arg(kMaxPicturePixels / 10000);
    case LoadError::OutOfMemory: return QStringLiteral("内存不足，无法打开这张图片。");
    case LoadError::None: break;
    }
    return {};
}

std::string englishReason(LoadError error, QSize size, const QString& detail) {
    switch (error) {
    case LoadError::Missing: return "file not found";
    case LoadError::Unreadable: return "cannot read the file (" + detail.toStdString() + ")";
    case LoadError::Truncated: return "the file is truncated";
    case LoadError::Damaged: return "the picture data is damaged";
    case LoadError::NotAPicture: return "not a picture in a format that can be opened";
    case LoadError::TooLarge:
        return "the picture is too large (" + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
               " pixels, at most " + std::to_string(kMaxPicturePixels) + " pixels)";
    case LoadError::OutOfMemory: return "not enough memory";
    case LoadError::None: break;
    }
    return {};
}

}  // namespace

LoadedPicture loadFailure(const QString& path, LoadError error, QSize size, const QString& detail) {
    LoadedPicture out;
    out.error = error;
    out.size = size;
    out.message = QStringLiteral("无法打开图片“%1”：%2").arg(QDir::toNativeSeparators(path),
                                                           reasonText(error, size, detail));
    out.reason = englishReason(error, size, detail);
    return out;
}

namespace {

LoadedPicture failure(const QString& path, LoadError error, QSize size = {}, const QString& detail = {}) {
    return loadFailure(path, error, size, detail);
}

bool tooLarge(QSize size) { return qint64(size.width()) * size.height() > kMaxPicturePixels; }

LoadedPicture success(QImage image, QSize size) {
    LoadedPicture out;
    out.image = std::move(image);
    out.size = size;
    return out;
}

// Qt's readers refuse images beyond this many megabytes; it must cover the
// largest picture that opens, at 4 bytes a pixel.
void allowLargePictures() {
    static const bool once = [] {
        QImageReader::setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024)) + 64);
        return true;
    }();
    (void)once;
}

LoadedPicture readWithQt(const QString& path, const QByteArray& bytes) {
    allowLargePictures();
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead()) return failure(path, LoadError::NotAPicture);
    QSize stored = reader.size();
    if (stored.isValid() && tooLarge(stored)) return failure(path, LoadError::TooLarge, stored);
    if (!bmpIsComplete(bytes) || !gifFirstFrameIsComplete(bytes)) return failure(path, LoadError::Truncated);
    QImage image;
    if (!reader.read(&image)) {
        if (reader.error() == QImageReader::UnsupportedFormatError) return failure(path, LoadError::NotAPicture);
        if (stored.isValid() && !tooLarge(stored) && reader.errorString().contains(QLatin1String("allocat")))
            return failure(path, LoadError::OutOfMemory);
        return failure(path, LoadError::Truncated);
    }
    QImage opaque = opaqueRgb32(image);
    if (opaque.isNull()) return failure(path, LoadError::OutOfMemory);
    const QSize size = opaque.size();
    return success(std::move(opaque), size);
}

LoadedPicture readMetafile(const QString& path, const QByteArray& bytes, MetafileKind kind) {
    MetafileSvg svg = metafileToSvg(bytes, kind);
    if (!svg.ok())
        return failure(path, svg.status == MetafileStatus::Truncated ? LoadError::Truncated : LoadError::Damaged);
    if (tooLarge(svg.size)) return failure(path, LoadError::TooLarge, svg.size);
    QSvgRenderer renderer(svg.svg);
    if (!renderer.isValid()) return failure(path, LoadError::Damaged);
    QImage image(svg.size, QImage::Format_RGB32);
    if (image.isNull()) return failure(path, LoadError::OutOfMemory);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(svg.size)));
    painter.end();
    return success(std::move(image), svg.size);
}

bool looksLikeJpeg(const QByteArray& b) {
    return b.size() >= 3 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xD8 && uchar(b[2]) == 0xFF;
}

}  // namespace

LoadedPicture PictureLoader::load(const QString& path, const WantedSize& wanted) {
    QFileInfo info(path);
    if (!info.exists()) return failure(path, LoadError::Missing);
    QFile file(path);
    if (info.isDir()) return failure(path, LoadError::Unreadable, {}, QStringLiteral("这是一个文件夹"));
    if (!file.open(QIODevice::ReadOnly)) return failure(path, LoadError::Unreadable, {}, file.errorString());
    if (file.size() == 0) return failure(path, LoadError::NotAPicture);

    // A mapped file is read straight from the page cache, without a copy.
    const uchar* mapped = file.map(0, file.size());
    QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size())
                              : file.readAll();
    if (bytes.size() != file.size()) return failure(path, LoadError::Unreadable, {}, file.errorString());

    if (!looksLikeJpeg(bytes)) {
        if (MetafileKind kind = detectMetafile(bytes); kind != MetafileKind::None)
            return readMetafile(path, bytes, kind);
        return readWithQt(path, bytes);
    }

    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    JpegHeader header;
    if (!decoder_.readHeader(data, size, header)) return readWithQt(path, bytes);
    const int orientation = jpegExifOrientation(data, size);
    const QSize stored(header.width, header.height);
    const QSize upright = uprightSize(stored, orientation);
    if (tooLarge(stored)) return failure(path, LoadError::TooLarge, upright);

    QSize decoded = stored;
    if (wanted) {
        const QSize target = wanted(upright);
        if (!target.isEmpty()) decoded = scaledDecodeSize(stored, uprightSize(target, orientation));
    }
    switch (decoder_.decode(data, size, decoded, buffer_)) {
    case JpegDecodeStatus::Truncated: return failure(path, LoadError::Truncated);
    case JpegDecodeStatus::Failed: {
        // Colour spaces TurboJPEG cannot turn into RGB (CMYK) are left to Qt.
        return readWithQt(path, bytes);
    }
    case JpegDecodeStatus::Ok: break;
    }
    if (orientation == 1) return success(buffer_, upright);
    QImage turned = applyExifOrientation(buffer_, orientation);
    if (turned.isNull()) return failure(path, LoadError::OutOfMemory);
    return success(std::move(turned), upright);
}

LoadedPicture LoadPicture(const QString& path, const WantedSize& wanted) {
    PictureLoader loader;
    return loader.load(path, wanted);
}

}  // namespace velmoran
