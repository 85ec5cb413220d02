#include "imaging/picture_loader.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/colour_profile.h"
#include "imaging/data_completeness.h"
#include "imaging/exif_orientation.h"
#include "imaging/failure_text.h"
#include "imaging/file_names.h"
#include "imaging/format_adaptors.h"
#include "imaging/jpeg_cmyk.h"
#include "imaging/jpeg_icc.h"
#include "imaging/metafile.h"
#include "imaging/picture_completeness.h"
#include "imaging/png_reader.h"
#include "imaging/resample.h"
#include "imaging/shrink_on_load.h"

namespace velmoran {
namespace {

QString reasonText(LoadError error, QSize size, int systemError) {
    switch (error) {
    case LoadError::Missing: return QStringLiteral("文件不存在。");
    case LoadError::Unreadable: return QStringLiteral("文件无法读取（%1）。").arg(systemErrorText(systemError));
    case LoadError::NotAFile: return QStringLiteral("这不是普通文件（是管道、套接字或设备），不能作为图片打开。");
    case LoadError::Truncated: return QStringLiteral("文件不完整，图片数据在结尾前中断。");
    case LoadError::Damaged: return QStringLiteral("图片数据已损坏。");
    case LoadError::Unsupported: return QStringLiteral("图片的宽度、高度或编码方式超出了能读取的范围。");
    case LoadError::NotAPicture:
        return QStringLiteral(
            "这不是能打开的图片文件（可打开 BMP、JPEG、GIF、ICO、CUR、WMF、EMF、PNG、TIFF、WebP、HEIC、AVIF、JPEG XL）。");
    case LoadError::TooLarge:
        return QStringLiteral("图片太大（%1 x %2 像素），最多能打开 %3 万像素的图片。")
            .arg(size.width())
            .arg(size.height())
            .arg(kMaxPicturePixels / 10000);
    case LoadError::OutOfMemory: return QStringLiteral("内存不足，无法打开这张图片。");
    case LoadError::NotInstalled: return QStringLiteral("读取这种格式的组件没有安装或无法载入。");
    case LoadError::None: break;
    }
    return {};
}

std::string englishReason(LoadError error, QSize size, int systemError) {
    switch (error) {
    case LoadError::Missing: return "file not found";
    case LoadError::Unreadable: return std::string("cannot read the file (") + std::strerror(systemError) + ")";
    case LoadError::NotAFile: return "not a regular file (a pipe, socket or device)";
    case LoadError::Truncated: return "the file is truncated";
    case LoadError::Damaged: return "the picture data is damaged";
    case LoadError::Unsupported: return "the picture's size or coding is beyond what the reader takes";
    case LoadError::NotAPicture: return "not a picture in a format that can be opened";
    case LoadError::TooLarge:
        return "the picture is too large (" + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
               " pixels, at most " + std::to_string(kMaxPicturePixels) + " pixels)";
    case LoadError::OutOfMemory: return "not enough memory";
    case LoadError::NotInstalled: return "support for this format is not installed";
    case LoadError::None: break;
    }
    return {};
}

}  // namespace

LoadedPicture loadFailure(const QString& path, LoadError error, QSize size, int systemError) {
    LoadedPicture out;
    out.error = error;
    out.size = size;
    out.why = reasonText(error, size, systemError);
    out.message = QStringLiteral("无法打开图片“%1”：%2").arg(QDir::toNativeSeparators(path), out.why);
    out.reason = englishReason(error, size, systemError);
    return out;
}

namespace {

LoadedPicture failure(const QString& path, LoadError error, QSize size = {}, int systemError = 0) {
    return loadFailure(path, error, size, systemError);
}

bool tooLarge(QSize size) { return beyondMaxPixels(size); }

// A failure when the module reading `adaptor`'s format is not there, naming
// the format and, in English, what went wrong; else none.
LoadedPicture unavailableFormat(const QString& path, const FormatAdaptor& adaptor) {
    if (!adaptor.unavailable) return {};
    std::string why = adaptor.unavailable();
    if (why.empty()) return {};
    LoadedPicture out = failure(path, LoadError::NotInstalled);
    out.why = QStringLiteral("读取 %1 图片的组件没有安装或无法载入。").arg(QString::fromLatin1(adaptor.name));
    out.message = QStringLiteral("无法打开图片“%1”：%2").arg(QDir::toNativeSeparators(path), out.why);
    out.reason = std::move(why);
    return out;
}

LoadedPicture success(QImage image, QSize size) {
    LoadedPicture out;
    out.image = std::move(image);
    out.size = size;
    return out;
}

LoadError errorOf(Completeness c) {
    switch (c) {
    case Completeness::Truncated: return LoadError::Truncated;
    case Completeness::Damaged: return LoadError::Damaged;
    case Completeness::TooWide: return LoadError::Unsupported;
    case Completeness::Whole: break;
    }
    return LoadError::None;
}

// Opens `path` when it is a regular file and gives its bytes, mapped while
// `file` stays open. A pipe or device is never opened for reading: that
// could wait for a writer forever.
LoadedPicture readRegularFile(const QString& path, QFile& file, QByteArray& bytes) {
    const QByteArray name = fileNameBytes(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return errno == ENOENT ? failure(path, LoadError::Missing) : failure(path, LoadError::Unreadable, {}, errno);
    if (S_ISDIR(st.st_mode)) return failure(path, LoadError::Unreadable, {}, EISDIR);
    if (!S_ISREG(st.st_mode)) return failure(path, LoadError::NotAFile);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failure(path, LoadError::Unreadable, {}, errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // replaced since the first look
        ::close(fd);
        return failure(path, LoadError::NotAFile);
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(path, LoadError::Unreadable, {}, EIO);
    }
    if (file.size() == 0) return failure(path, LoadError::NotAPicture);
    // A mapped file is read straight from the page cache, without a copy.
    const uchar* mapped = file.map(0, file.size());
    bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size()) : file.readAll();
    if (bytes.size() != file.size()) return failure(path, LoadError::Unreadable, {}, EIO);
    return {};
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

// A reader of `bytes` that looks at the content, not the name.
struct ContentReader {
    explicit ContentReader(const QByteArray& bytes) {
        allowLargePictures();
        device.setData(bytes);
        device.open(QIODevice::ReadOnly);
        reader.setDevice(&device);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true);
    }
    QBuffer device;
    QImageReader reader;
};

// What is wrong with `bytes` before a Qt reader decodes them: not a picture,
// too large, or a structure that is cut off or damaged. The stored size when
// the header gives it.
LoadedPicture checkBeforeQt(const QString& path, const QByteArray& bytes, QImageReader& reader, QSize& stored) {
    if (!reader.canRead()) return failure(path, LoadError::NotAPicture);
    // A BMP or GIF screen beyond what opens is too large, whatever else is wrong.
    if (const QSize declared = declaredSize(bytes); declared.isValid() && tooLarge(declared))
        return failure(path, LoadError::TooLarge, declared);
    if (LoadError e = errorOf(pictureCompleteness(bytes)); e != LoadError::None) return failure(path, e);
    // PNG headers are read here, not by Qt's reader: libpng reports on stderr.
    stored = isPng(bytes) ? pngHeaderSize(bytes) : reader.size();
    if (stored.isValid() && tooLarge(stored)) return failure(path, LoadError::TooLarge, stored);
    return {};
}

// An icon or cursor directory: reserved 0, type 1 (icon) or 2 (cursor), at
// least one entry. (Qt's reader does not name the format it found by content.)
bool isIcon(const QByteArray& b) {
    return b.size() >= 6 && b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2) && b[3] == 0 && (b[4] != 0 || b[5] != 0);
}

// An icon file's largest picture (the first of equally large ones); its
// directory often starts with the smallest. `entries` is how many it holds.
bool readLargestIcon(QImageReader& reader, QImage& image, int& entries) {
    entries = std::max(1, reader.imageCount());
    for (int i = 0; i < entries; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        QImage entry;
        if (!reader.read(&entry)) {
            if (i == 0) return false;
            continue;  // a damaged later entry: the others still open
        }
        if (qint64(entry.width()) * entry.height() > qint64(image.width()) * image.height()) image = std::move(entry);
    }
    return !image.isNull();
}

// Colours, orientation and transparency, the same for every format:
// `decoded` turned into what the caller asked for. With `shrink`, pixels
// decoded larger than needed are first reduced by a whole factor.
LoadedPicture finish(const QString& path, DecodedPicture decoded, const WantedSize& wanted, const LoadOptions& options,
                     bool shrink) {
    if (!decoded.ok()) return failure(path, decoded.error, decoded.size);
    QImage pixels = std::move(decoded.pixels);
    if (shrink && wanted) {
        const QSize target = wanted(decoded.size);
        if (!target.isEmpty())
            pixels = shrinkByFactor(pixels, coverFactor(pixels.size(), uprightSize(target, decoded.orientation)));
    }
    const bool rgb = decoded.ink == InkModel::Rgb;
    const bool ownProfile = !decoded.icc.isEmpty() && !isSrgbProfile(decoded.icc);
    const bool keepProfile = options.keepProfile && rgb && !decoded.icc.isEmpty();
    const bool transparent = pixels.hasAlphaChannel();
    const bool keepAlpha = options.keepAlpha && transparent;
    if (!pixels.isNull() && !keepProfile && (!rgb || ownProfile)) pixels = toSrgb(pixels, decoded.ink, decoded.icc);
    else if (!pixels.isNull() && keepAlpha) pixels = eightBitsPerChannel(pixels);
    if (!pixels.isNull() && decoded.orientation != 1) pixels = applyExifOrientation(pixels, decoded.orientation);
    if (!pixels.isNull() && !keepAlpha) pixels = opaqueRgb32(pixels);
    if (pixels.isNull()) return failure(path, LoadError::OutOfMemory);
    LoadedPicture out = success(std::move(pixels), decoded.size);
    out.transparent = transparent;
    if (keepProfile) out.iccProfile = decoded.icc;
    return out;
}

LoadedPicture readPngFile(const QString& path, const QByteArray& bytes, const LoadOptions& options) {
    PngPicture png = readPng(bytes);
    switch (png.status) {
    case PngStatus::OutOfMemory: return failure(path, LoadError::OutOfMemory);
    case PngStatus::Damaged: return failure(path, LoadError::Damaged);
    case PngStatus::Ok: break;
    }
    DecodedPicture decoded;
    decoded.size = uprightSize(png.image.size(), png.orientation);
    decoded.orientation = png.orientation;
    decoded.icc = std::move(png.icc);
    decoded.pixels = std::move(png.image);
    return finish(path, std::move(decoded), {}, options, false);
}

// A PNG file checked and read by libpng straight away: asking Qt's readers
// whether they take the content would first load every image-format plugin.
LoadedPicture readCheckedPng(const QString& path, const QByteArray& bytes, const LoadOptions& options) {
    if (LoadError e = errorOf(pictureCompleteness(bytes)); e != LoadError::None) return failure(path, e);
    if (const QSize stored = pngHeaderSize(bytes); stored.isValid() && tooLarge(stored))
        return failure(path, LoadError::TooLarge, stored);
    if (dataCompleteness(bytes) == Completeness::Truncated) return failure(path, LoadError::Truncated);
    return readPngFile(path, bytes, options);
}

// Qt's readers (BMP, GIF, ICO, CUR, TIFF, odd JPEG files), which turn the
// picture upright themselves, and libpng for PNG.
LoadedPicture readWithQt(const QString& path, const QByteArray& bytes, const LoadOptions& options = {}) {
    ContentReader content(bytes);
    QImageReader& reader = content.reader;
    QSize stored;
    if (LoadedPicture refused = checkBeforeQt(path, bytes, reader, stored); !refused.ok()) return refused;
    // The readers would fill what the data does not hold with background.
    if (dataCompleteness(bytes) == Completeness::Truncated) return failure(path, LoadError::Truncated);
    QImage image;
    int entries = 1;
    if (!(isIcon(bytes) ? readLargestIcon(reader, image, entries) : reader.read(&image))) {
        if (reader.error() == QImageReader::UnsupportedFormatError) return failure(path, LoadError::NotAPicture);
        if (stored.isValid() && !tooLarge(stored) && reader.errorString().contains(QLatin1String("allocat")))
            return failure(path, LoadError::OutOfMemory);
        // The structure was whole, so the data inside it is bad.
        return failure(path, LoadError::Damaged);
    }
    DecodedPicture decoded;
    decoded.size = image.size();
    if (image.colorSpace().isValid()) decoded.icc = image.colorSpace().iccProfile();
    decoded.pixels = std::move(image);
    LoadedPicture out = finish(path, std::move(decoded), {}, options, false);
    out.entries = entries;
    return out;
}

LoadedPicture metafileFailure(const QString& path, const MetafileSvg& svg) {
    return failure(path, svg.status == MetafileStatus::Truncated ? LoadError::Truncated : LoadError::Damaged);
}

LoadedPicture readMetafile(const QString& path, const QByteArray& bytes, MetafileKind kind) {
    MetafileSvg svg = metafileToSvg(bytes, kind);
    if (!svg.ok()) return metafileFailure(path, svg);
    if (tooLarge(svg.size)) return failure(path, LoadError::TooLarge, svg.size);
    beforeDrawingMetafile();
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

// A decoded picture's size and outcome; its pixels are let go at once.
LoadedPicture withoutPixels(LoadedPicture picture) {
    picture.image = QImage();
    return picture;
}

// Whether the size Qt's reader tells is that of the picture it draws: PNG
// and BMP headers give it; a GIF's only when its logical screen is the first
// frame's size (the reader tells the frame's and draws the screen); an icon's
// directory may say other than its bitmap, and other formats are not known.
bool sizeToldIsDrawn(const QByteArray& b, QSize told) {
    if (b.startsWith("\x89PNG") || b.startsWith("BM")) return true;
    if (!b.startsWith("GIF8") || b.size() < 10) return false;
    return QSize(uchar(b[6]) | uchar(b[7]) << 8, uchar(b[8]) | uchar(b[9]) << 8) == told;
}

bool looksLikeJpeg(const QByteArray& b) {
    return b.size() >= 3 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xD8 && uchar(b[2]) == 0xFF;
}

}  // namespace

LoadedPicture PictureLoader::load(const QString& path, const WantedSize& wanted, const LoadOptions& options) {
    QFile file;
    QByteArray bytes;
    if (LoadedPicture refused = readRegularFile(path, file, bytes); !refused.ok()) return refused;

    if (!looksLikeJpeg(bytes)) {
        if (const FormatAdaptor* adaptor = adaptorFor(bytes)) {
            if (LoadedPicture missing = unavailableFormat(path, *adaptor); !missing.ok()) return missing;
            return finish(path, adaptor->decode(bytes, wanted), wanted, options, true);
        }
        if (isPng(bytes)) return readCheckedPng(path, bytes, options);
        if (MetafileKind kind = detectMetafile(bytes); kind != MetafileKind::None)
            return readMetafile(path, bytes, kind);
        return readWithQt(path, bytes, options);
    }

    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    JpegHeader header;
    if (!decoder_.readHeader(data, size, header)) return readWithQt(path, bytes, options);
    const int orientation = jpegExifOrientation(data, size);
    const QSize stored(header.width, header.height);
    const QSize upright = uprightSize(stored, orientation);
    if (tooLarge(stored)) return failure(path, LoadError::TooLarge, upright);
    // A header promising far more blocks than the data can hold is refused
    // before memory is set aside for the promised picture.
    if (jpegDataCompleteness(bytes) == Completeness::Truncated) return failure(path, LoadError::Truncated);

    QSize decoded = stored;
    if (wanted) {
        const QSize target = wanted(upright);
        if (!target.isEmpty()) decoded = scaledDecodeSize(stored, uprightSize(target, orientation));
    }
    const QByteArray icc = jpegIccProfile(data, size);
    switch (decoder_.decode(data, size, decoded, buffer_)) {
    case JpegDecodeStatus::Truncated: return failure(path, LoadError::Truncated);
    case JpegDecodeStatus::OutOfMemory: return failure(path, LoadError::OutOfMemory);
    case JpegDecodeStatus::Failed: {
        // CMYK and YCCK files are decoded to their inks; anything else is left to Qt.
        if (!isFourComponentJpeg(bytes)) return readWithQt(path, bytes, options);
        DecodedPicture inks = decodeCmykJpeg(bytes, decoded);
        inks.icc = icc;
        inks.orientation = orientation;
        inks.size = upright;
        return finish(path, std::move(inks), wanted, options, false);
    }
    case JpegDecodeStatus::Ok: break;
    }
    // Most photos carry no profile or sRGB's: their pixels are used as decoded.
    if (orientation == 1 && (icc.isEmpty() || (!options.keepProfile && isSrgbProfile(icc))))
        return success(buffer_, upright);
    DecodedPicture photo;
    photo.pixels = buffer_;
    photo.icc = icc;
    photo.orientation = orientation;
    photo.size = upright;
    return finish(path, std::move(photo), wanted, options, false);
}

LoadedPicture PictureLoader::readSize(const QString& path) {
    QFile file;
    QByteArray bytes;
    if (LoadedPicture refused = readRegularFile(path, file, bytes); !refused.ok()) return refused;

    if (looksLikeJpeg(bytes)) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        const auto size = static_cast<std::size_t>(bytes.size());
        JpegHeader header;
        if (!decoder_.readHeader(data, size, header)) return withoutPixels(load(path));
        const QSize upright = uprightSize(QSize(header.width, header.height), jpegExifOrientation(data, size));
        if (tooLarge(upright)) return failure(path, LoadError::TooLarge, upright);
        // The header alone does not show a cut-off scan.
        if (jpegCompleteness(bytes) == Completeness::Truncated) return failure(path, LoadError::Truncated);
        return success({}, upright);
    }
    if (const FormatAdaptor* adaptor = adaptorFor(bytes)) {
        if (LoadedPicture missing = unavailableFormat(path, *adaptor); !missing.ok()) return missing;
        const DecodedPicture header = adaptor->readSize(bytes);
        if (!header.ok()) return failure(path, header.error, header.size);
        return success({}, header.size);
    }
    if (MetafileKind kind = detectMetafile(bytes); kind != MetafileKind::None) {
        const MetafileSvg svg = metafileSize(bytes, kind);
        if (!svg.ok()) return metafileFailure(path, svg);
        if (tooLarge(svg.size)) return failure(path, LoadError::TooLarge, svg.size);
        return success({}, svg.size);
    }
    ContentReader content(bytes);
    QSize stored;
    if (LoadedPicture refused = checkBeforeQt(path, bytes, content.reader, stored); !refused.ok()) return refused;
    // Other pictures are decoded to be sized.
    if (!stored.isValid() || !sizeToldIsDrawn(bytes, stored)) return withoutPixels(load(path));
    if (isPng(bytes)) stored = uprightSize(stored, pngOrientation(bytes));
    else if (content.reader.transformation() & QImageIOHandler::TransformationRotate90) stored.transpose();
    return success({}, stored);
}

LoadedPicture LoadPicture(const QString& path, const WantedSize& wanted, const LoadOptions& options) {
    PictureLoader loader;
    return loader.load(path, wanted, options);
}

}  // namespace velmoran
