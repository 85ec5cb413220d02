// Writes the fuzzing target's seed corpus into the folder named on the
// command line: the small pictures the tests make, in every format the
// loader opens, a few of them from the program's own writers.
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <cstdio>

#include "codecs/bmp_writer.h"
#include "codecs/gif_writer.h"
#include "codecs/ico_writer.h"
#include "codecs/jpeg_writer.h"
#include "codecs/sink.h"
#include "tests/support/format_fixtures.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

QByteArray qtBytes(const QImage& image, const char* format, bool progressive = false) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return buffer.data();
}

// `image` through one of the program's writers, `save(raster, sink)`.
template <typename Save>
QByteArray ours(const QImage& image, Save save) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const codecs::Raster raster{reinterpret_cast<const std::uint32_t*>(rgb.constBits()), rgb.width(), rgb.height(),
                                rgb.bytesPerLine() / 4};
    codecs::MemorySink sink;
    if (!save(raster, sink).ok()) return {};
    return QByteArray(reinterpret_cast<const char*>(sink.bytes.data()), qsizetype(sink.bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    dir.mkpath(QStringLiteral("."));

    const QImage small = test::markedPicture(16, 12);
    const QImage icon = test::markedPicture(32, 32);
    auto bmp = [](int depth) {
        return [depth](const codecs::Raster& r, codecs::Sink& s) { return codecs::SaveAsBmp(r, {depth}, s); };
    };
    auto gif = [](int depth) {
        return [depth](const codecs::Raster& r, codecs::Sink& s) { return codecs::SaveAsGif(r, {depth}, s); };
    };
    auto ico = [](int depth) {
        return [depth](const codecs::Raster& r, codecs::Sink& s) { return codecs::SaveAsIco(r, {depth, true}, s); };
    };
    auto jpeg = [](bool grey) {
        return [grey](const codecs::Raster& r, codecs::Sink& s) { return codecs::SaveAsJpeg(r, {75, grey}, s); };
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } seeds[] = {
        {"marked.png", qtBytes(small, "png")},
        {"marked.jpg", test::jpegBytes(small, 80)},
        {"turned.jpg", test::jpegBytes(small, 80, 6)},
        {"progressive.jpg", qtBytes(small, "jpeg", true)},
        {"qt.bmp", qtBytes(small, "bmp")},
        {"qt.ico", qtBytes(icon.scaled(16, 16), "ico")},
        {"qt.cur", qtBytes(icon.scaled(16, 16), "cur")},
        {"two-frames.gif", test::twoFrameGif(12, 8)},
        {"tiny.wmf", test::tinyWmf()},
        {"tiny.emf", test::tinyEmf()},
        {"declaring.png", test::pngDeclaring(40, 30)},
        {"ours-24.bmp", ours(small, bmp(24))},
        {"ours-8.bmp", ours(small, bmp(8))},
        {"ours-4.bmp", ours(small, bmp(4))},
        {"ours-256.gif", ours(small, gif(8))},
        {"ours-greys.gif", ours(small, gif(2))},
        {"ours-24.ico", ours(icon, ico(24))},
        {"ours-4.ico", ours(icon, ico(4))},
        {"ours-colour.jpg", ours(small, jpeg(false))},
        {"ours-grey.jpg", ours(small, jpeg(true))},
        // Today's formats, through their libraries and tools.
        {"lossy.webp", test::webpBytes(small)},
        {"lossless.webp", test::webpBytes(small, true)},
        {"animated.webp", test::animatedWebpBytes(small, small.mirrored(true, false))},
        {"turned.heic", test::heicBytes(small, 5, {}, 8)},
        {"marked.avif", test::avifBytes(small)},
        {"marked.jxl", test::jxlBytes(small)},
        {"marked.tif", qtBytes(small, "tiff")},
        {"adobe-ycck.jpg", test::cmykJpegBytes(small, true, true)},
        {"plain-cmyk.jpg", test::cmykJpegBytes(small, false, false)},
        {"p3.jpg", test::withIccSegment(test::jpegBytes(small, 80), QColorSpace(QColorSpace::DisplayP3).iccProfile())},
    };
    int written = 0;
    for (const auto& seed : seeds) {
        if (seed.bytes.isEmpty() || !test::writeBytes(dir.filePath(QString::fromLatin1(seed.name)), seed.bytes)) {
            std::fprintf(stderr, "could not make the seed %s\n", seed.name);
            return 1;
        }
        ++written;
    }
    std::printf("%d seeds in %s\n", written, argv[1]);
    return 0;
}
