#include "convert/picture_writer.h"

#include <QFile>
#include <QTextStream>
#include <cmath>

#include "codecs/bmp_writer.h"
#include "codecs/gif_writer.h"
#include "codecs/ico_writer.h"
#include "codecs/jpeg_writer.h"
#include "imaging/failure_text.h"
#include "imaging/file_names.h"

namespace velmoran::convert {

namespace {

codecs::BmpOptions bmpOptions(const SaveRequest& r) { return {r.call.depth}; }
codecs::GifOptions gifOptions(const SaveRequest& r) { return {r.call.depth}; }
codecs::IcoOptions icoOptions(const SaveRequest& r) { return {r.call.depth, r.transparent}; }
codecs::JpegOptions jpegOptions(const SaveRequest& r) { return {r.call.quality, r.call.depth == 8}; }

}  // namespace

codecs::Result checkPicture(const codecs::Raster& raster, const SaveRequest& r) {
    switch (r.call.format) {
    case Format::Bmp: return codecs::CheckBmp(raster, bmpOptions(r));
    case Format::Ico: return codecs::CheckIco(raster, icoOptions(r));
    case Format::Gif: return codecs::CheckGif(raster, gifOptions(r));
    case Format::Jpg: return codecs::CheckJpeg(raster, jpegOptions(r));
    }
    return codecs::Result::failure(codecs::Status::InvalidArgument, "unknown format");
}

codecs::Raster sizeOnlyRaster(QSize size) {
    static const std::uint32_t nothing = 0;  // never read: the checks look at sizes only
    return codecs::Raster{&nothing, size.width(), size.height(), 0};
}

std::optional<std::uint64_t> availableMemory() {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QTextStream in(&meminfo);
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
        if (!line.startsWith(QLatin1String("MemAvailable:"))) continue;
        bool ok = false;
        const qulonglong kib = line.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty).toULongLong(&ok);
        if (ok) return std::uint64_t(kib) * 1024;
    }
    return std::nullopt;
}

QString memoryRefusal(QSize size) {
    const std::uint64_t needed = std::uint64_t(size.width()) * std::uint64_t(size.height()) * 4;
    const auto available = availableMemory();
    if (!available || needed <= *available) return {};
    constexpr double kMiB = 1024.0 * 1024.0;
    return QStringLiteral("要保存的图像有 %1 × %2 像素，需要约 %3 MB 内存，超过本机现在能提供的约 %4 MB，"
                          "文件没有保存。请缩小图像后再保存。")
        .arg(size.width())
        .arg(size.height())
        .arg(std::ceil(needed / kMiB), 0, 'f', 0)
        .arg(std::floor(*available / kMiB), 0, 'f', 0);
}

codecs::Result writePicture(const codecs::Raster& raster, const SaveRequest& r, const QString& path,
                            const codecs::ProgressFn& progress) {
    const std::string file = fileNameBytes(path).toStdString();
    switch (r.call.format) {
    case Format::Bmp: return codecs::SaveAsBmp(raster, bmpOptions(r), file, progress);
    case Format::Ico: return codecs::SaveAsIco(raster, icoOptions(r), file, progress);
    case Format::Gif: return codecs::SaveAsGif(raster, gifOptions(r), file, progress);
    case Format::Jpg: return codecs::SaveAsJpeg(raster, jpegOptions(r), file, progress);
    }
    return codecs::Result::failure(codecs::Status::InvalidArgument, "unknown format");
}

QString failureText(const codecs::Result& result, const SaveRequest& r, const QString& fileName, QSize size) {
    const QString format = extensionOf(r.call.format).toUpper();
    const QString dims = QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
    switch (result.status) {
    case codecs::Status::Ok: return {};
    case codecs::Status::TooSmall:
        return QStringLiteral("图像太小（%1 像素），无法保存为 %2 文件：宽度至少要 2 像素，高度至少要 1 像素。")
            .arg(dims, format);
    case codecs::Status::TooLarge:
        return QStringLiteral("图像太大（%1 像素），%2 格式容纳不下，文件没有保存。").arg(dims, format);
    case codecs::Status::WrongSize:
        return QStringLiteral("图标必须是 32 × 32 像素，当前图像是 %1 像素。请重新选择“ico”格式并剪切图标。")
            .arg(dims);
    case codecs::Status::OutOfMemory:
        return QStringLiteral("内存不足，无法保存文件“%1”。").arg(fileName);
    case codecs::Status::InvalidArgument:
        return QStringLiteral("保存选项无效，文件“%1”没有保存。").arg(fileName);
    case codecs::Status::Unavailable:
        return QStringLiteral("保存 %1 文件的组件没有安装或无法载入，文件“%2”没有保存。").arg(format, fileName);
    case codecs::Status::IoError:
        return QStringLiteral("无法写入文件“%1”，文件没有保存。\n（%2）").arg(fileName, writeFailureText(result));
    }
    return writeFailureText(result);
}

}  // namespace velmoran::convert
