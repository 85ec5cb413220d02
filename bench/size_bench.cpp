// File sizes and save times of the main window's JPEG saver on real photos,
// for bench/run_size.sh:
//   size    for each photo at divisor 1 and 5 and quality 50 and 75: the bytes
//           with the standard tables (TurboJPEG's coding), with tables
//           computed for the picture (the saver's default) and progressive;
//           the stretched pixels are written to DIR as PPM for cjpeg;
//   time    one save (SavePictureAsJpeg with a kept encoder, file included) with and without
//           computed tables, median of `runs`, at quality 75;
//   maxsize compression to 100 KB, 300 KB and 1 MB at divisor 1: the quality
//           found, the encodes it took and the time to the written file.
// One line per measurement, fields separated by blanks.
// Usage: size_bench PHOTO_DIR DIR [runs]

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "codecs/sink.h"
#include "imaging/picture_jpeg.h"
#include "platform/new_picture.h"
#include "jpeg/quality_for_size.h"

namespace {

using namespace velmoran;

double medianMs(int runs, const std::function<void()>& step) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

bool writePpm(const QImage& image, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QStringLiteral("P6\n%1 %2\n255\n").arg(image.width()).arg(image.height()).toLatin1());
    QByteArray row(image.width() * 3, '\0');
    for (int y = 0; y < image.height(); ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            row[3 * x] = char(qRed(px[x]));
            row[3 * x + 1] = char(qGreen(px[x]));
            row[3 * x + 2] = char(qBlue(px[x]));
        }
        f.write(row);
    }
    return true;
}

std::size_t encodedSize(JpegEncoder& encoder, const NewPicture& p, int quality, const JpegOptions& options) {
    return EncodePictureAsJpeg(encoder, quality, p.image, p.size.width(), p.size.height(), options) ? encoder.size()
                                                                                                    : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: size_bench PHOTO_DIR DIR [runs]\n");
        return 2;
    }
    const QDir photos(QString::fromLocal8Bit(argv[1]));
    const QDir work(QString::fromLocal8Bit(argv[2]));
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    PictureLoader loader;
    JpegEncoder encoder;
    JpegOptions plain, computed, progressive;
    plain.optimizedTables = false;
    progressive.progressive = true;
    const QString timed = work.filePath(QStringLiteral("timed.jpg"));
    JpegEncoder saver;  // kept between saves, as the main window keeps its encoder

    for (const QString& name : photos.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        const QString stem = QFileInfo(name).completeBaseName();
        for (int divisor : {1, 5}) {
            SizeRequest request;
            request.scaleDivisor = divisor;
            const NewPicture p = makeNewPicture(loader, photos.filePath(name), request);
            if (!p.ok()) {
                std::fprintf(stderr, "size_bench: cannot read %s\n", qPrintable(name));
                return 1;
            }
            const QString ppm = work.filePath(QStringLiteral("%1_d%2.ppm").arg(stem).arg(divisor));
            if (!writePpm(p.image, ppm)) return 1;
            for (int quality : {50, 75})
                std::printf("size %s %d %d %d %d %zu %zu %zu %s\n", qPrintable(stem), divisor, quality,
                            p.size.width(), p.size.height(), encodedSize(encoder, p, quality, plain),
                            encodedSize(encoder, p, quality, computed), encodedSize(encoder, p, quality, progressive),
                            qPrintable(ppm));
            auto save = [&](const JpegOptions& o) {
                return [&, o] { SavePictureAsJpeg(saver, timed, 75, p.image, p.size.width(), p.size.height(), o); };
            };
            const double plainMs = medianMs(runs, save(plain)), computedMs = medianMs(runs, save(computed));
            std::printf("time %s %d %.1f %.1f\n", qPrintable(stem), divisor, plainMs, computedMs);
            std::fflush(stdout);
            if (divisor != 1) continue;
            for (std::size_t limit : {100u * 1024, 300u * 1024, 1024u * 1024}) {
                int quality = 0, encodes = 0;
                const double ms = medianMs(1, [&] {
                    const auto found =
                        qualityForSize(encoder, p.image, p.size.width(), p.size.height(), limit, computed);
                    if (!found) return;
                    quality = found->quality, encodes = found->encodes;
                    if (quality > 0)
                        codecs::writeFileAtomically(QFile::encodeName(timed).toStdString(), found->file.data(),
                                                    found->file.size());
                });
                std::printf("maxsize %s %zu %d %d %.1f\n", qPrintable(stem), limit, quality, encodes, ms);
            }
        }
    }
    QFile::remove(timed);
    return 0;
}
