// Bytes against look for the main window's JPEG encoder and libjpeg's
// `cjpeg -optimize`: every photograph of a folder made about 1 megapixel
// (fitted within 1280 x 1280), then coded by each encoder at qualities 30 to
// 95. Prints one line a file: photo, encoder, quality, bytes and the
// SSIMULACRA 2 score against the fitted picture. With an output folder, also
// writes the fitted picture (<photo>.png, <photo>.bmp) and every file, for
// bench/run_jpeg_rd.sh to measure with butteraugli_main and to check the
// reference against the real cjpeg.
// Usage: jpeg_rd_bench DIR [OUTDIR] [ENCODERS] [QUALITIES] [OUR_QUALITIES]
//   ENCODERS: comma-separated among cjpeg, cjpeg-prog, fast, trellis,
//   fast-prog, trellis-prog (default cjpeg,fast,trellis); cjpeg at
//   QUALITIES, ours at OUR_QUALITIES (default: the same), which may be
//   denser, so that the score cjpeg reaches at each quality falls between
//   two of ours.

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstdio>

#include <jpeglib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "jpeg/jpeg_encoder.h"
#include "score/ssimulacra2.h"

using namespace velmoran;

namespace {

// cjpeg -optimize [-progressive] -quality Q on 24-bit RGB: libjpeg's defaults
// (4:2:0, the accurate integer DCT) with computed Huffman tables.
std::vector<std::uint8_t> libjpegDefaults(const QImage& rgb, int quality, bool progressive) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = TRUE;
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

double scoreOf(const QImage& original, const std::vector<std::uint8_t>& file) {
    const QImage decoded = QImage::fromData(file.data(), int(file.size()), "JPG").convertToFormat(QImage::Format_RGB32);
    const codecs::Raster a{reinterpret_cast<const std::uint32_t*>(original.constBits()), original.width(),
                           original.height(), original.bytesPerLine() / 4};
    const codecs::Raster b{reinterpret_cast<const std::uint32_t*>(decoded.constBits()), decoded.width(),
                           decoded.height(), decoded.bytesPerLine() / 4};
    return score::ssimulacra2(a, b).score;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: jpeg_rd_bench DIR [OUTDIR] [ENCODERS] [QUALITIES]\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QStringList encoders =
        QString::fromLocal8Bit(argc > 3 ? argv[3] : "cjpeg,fast,trellis").split(',', Qt::SkipEmptyParts);
    std::vector<int> qualities, ourQualities;
    const char* defaultQualities = "30,40,50,60,70,80,85,90,95";
    for (const QString& q : QString::fromLocal8Bit(argc > 4 ? argv[4] : defaultQualities).split(','))
        qualities.push_back(q.toInt());
    for (const QString& q : QString::fromLocal8Bit(argc > 5 ? argv[5] : argc > 4 ? argv[4] : defaultQualities).split(','))
        ourQualities.push_back(q.toInt());
    JpegEncoder encoder;
    for (const QString& name : dir.entryList({"*.jpg"}, QDir::Files, QDir::Name)) {
        QImage photo(dir.filePath(name));
        if (photo.isNull()) continue;
        // The pixels in sRGB and no profile in the written PNG, as every tool reads them alike.
        if (photo.colorSpace().isValid()) photo.convertToColorSpace(QColorSpace::SRgb);
        photo.setColorSpace(QColorSpace());
        photo = photo.scaled(1280, 1280, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
        const QString stem = QFileInfo(name).completeBaseName();
        if (!out.isEmpty()) {
            photo.save(out + "/" + stem + ".png");
            photo.convertToFormat(QImage::Format_RGB888).save(out + "/" + stem + ".bmp");
        }
        const QImage rgb = photo.convertToFormat(QImage::Format_RGB888);
        for (const QString& e : encoders) {
            for (int q : e.startsWith("cjpeg") ? qualities : ourQualities) {
                std::vector<std::uint8_t> file;
                const auto start = std::chrono::steady_clock::now();
                if (e.startsWith("cjpeg")) {
                    file = libjpegDefaults(rgb, q, e.endsWith("-prog"));
                } else {
                    JpegOptions options;
                    options.trellis = e.startsWith("trellis");
                    options.progressive = e.endsWith("-prog");
                    encoder.encode(photo.constBits(), photo.width(), photo.height(), int(photo.bytesPerLine()),
                                   false, q, options);
                    file.assign(encoder.data(), encoder.data() + encoder.size());
                }
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                if (!out.isEmpty()) {
                    QFile f(QString("%1/%2.%3.%4.jpg").arg(out, stem, e).arg(q));
                    if (f.open(QIODevice::WriteOnly)) f.write(reinterpret_cast<const char*>(file.data()), qint64(file.size()));
                }
                std::printf("%s %s %d %zu %.3f %.2f\n", qPrintable(stem), qPrintable(e), q, file.size(),
                            scoreOf(photo, file), ms);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
