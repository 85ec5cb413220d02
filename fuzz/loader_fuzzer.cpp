// libFuzzer target: the bytes become a file that the picture loader reads
// (the loader the windows and velmoran-cli use: its size from the header,
// then the pixels). A picture that loads goes, shrunk to a few dozen pixels,
// through every writer: BMP 24/8/4, ICO, GIF 256 colours and 4 greys, JPEG in
// colour and grey, and the main window's JPEG saver.
//
// Besides what the sanitizers catch, the target stops on answers that
// contradict each other: a loaded picture without pixels, a size that
// differs between the header and the pixels, a writer refusing a picture it
// takes by its own rules.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "codecs/bmp_writer.h"
#include "codecs/gif_writer.h"
#include "codecs/ico_writer.h"
#include "codecs/jpeg_writer.h"
#include "codecs/sink.h"
#include "imaging/picture_jpeg.h"
#include "imaging/picture_loader.h"
#include "imaging/turbo_jpeg.h"

using namespace velmoran;

namespace {

// Pictures larger than this are only sized: decoding them would make each
// run slow without reaching other code.
constexpr qint64 kLargestDecoded = 2048 * 2048;
constexpr int kSmallSide = 48;

QString inputPath;

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "velmoran fuzz: %s\n", what);
    std::abort();
}

void silent(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

codecs::Raster rasterOf(const QImage& rgb32) {
    return {reinterpret_cast<const std::uint32_t*>(rgb32.constBits()), rgb32.width(), rgb32.height(),
            rgb32.bytesPerLine() / 4};
}

// Every writer takes pictures from 2 x 1 pixels up; icons are 32 x 32.
void writeEverywhere(const QImage& loaded, std::uint8_t knob) {
    const QSize small(std::clamp(loaded.width(), 2, kSmallSide), std::clamp(loaded.height(), 1, kSmallSide));
    const QImage picture =
        loaded.scaled(small, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage icon =
        loaded.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
    check(!picture.isNull() && !icon.isNull(), "no memory for a small picture");
    const codecs::Raster raster = rasterOf(picture);

    for (int depth : {24, 8, 4}) {
        codecs::MemorySink bmp, ico;
        check(codecs::SaveAsBmp(raster, {depth}, bmp).ok(), "the BMP writer refused a small picture");
        check(codecs::SaveAsIco(rasterOf(icon), {depth, (knob & 1) != 0}, ico).ok(),
              "the ICO writer refused a 32 x 32 picture");
    }
    for (int depth : {8, 2}) {
        codecs::MemorySink gif;
        check(codecs::SaveAsGif(raster, {depth}, gif).ok(), "the GIF writer refused a small picture");
    }
    const int quality = 20 + knob % 81;
    for (bool grey : {false, true}) {
        codecs::MemorySink jpeg;
        check(codecs::SaveAsJpeg(raster, {quality, grey}, jpeg).ok(), "the JPEG writer refused a small picture");
    }
    // The main window's saver: the top-left part of the picture, quality 1..100.
    static JpegEncoder encoder;
    const int width = std::max(1, picture.width() - knob % 3), height = std::max(1, picture.height() - knob % 2);
    check(EncodePictureAsJpeg(encoder, 1 + knob % 100, picture, width, height) && encoder.size() > 0,
          "the main window's JPEG saver failed on a small picture");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(silent);
    static QGuiApplication app(*argc, *argv);
    // The loader reads files: each run rewrites one file of this process.
    inputPath = QDir::temp().filePath(QStringLiteral("velmoran-fuzz-%1.input").arg(QCoreApplication::applicationPid()));
    std::atexit([] { QFile::remove(inputPath); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        QFile file(inputPath);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input file");
        check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
              "cannot write the input file");
    }
    PictureLoader loader;
    const LoadedPicture header = loader.readSize(inputPath);
    check(header.image.isNull(), "sizing gave pixels");
    check(header.ok() || !header.message.isEmpty(), "a failure without a message");
    if (header.ok() && qint64(header.size.width()) * header.size.height() > kLargestDecoded) return 0;
    if (header.error == LoadError::TooLarge) return 0;

    // As the main window opens a picture: decoded to about the size it shows.
    const std::uint8_t knob = size ? data[size - 1] : 0;
    const LoadedPicture loaded = loader.load(inputPath, [](QSize) { return QSize(kSmallSide, kSmallSide); });
    if (!loaded.ok()) {
        check(!loaded.message.isEmpty() && !loaded.reason.empty(), "a failure without a message");
        return 0;
    }
    check(!loaded.image.isNull() && !loaded.size.isEmpty(), "a loaded picture without pixels");
    check(loaded.image.format() == QImage::Format_RGB32, "a loaded picture that is not RGB32");
    if (header.ok()) check(header.size == loaded.size, "the header's size differs from the loaded picture's");
    writeEverywhere(loaded.image, knob);
    return 0;
}
