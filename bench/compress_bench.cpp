// The main window's compression pipeline, timed in process:
//   open   a 20-megapixel JPEG at divisor 5 to a finished preview (load with
//          shrink-on-load, stretch, encode, decode), loader and buffers kept
//          between runs as the window keeps them;
//   change of quality on a 12-megapixel picture at divisor 1 (encode +
//          decode), against TurboJPEG's own compress + decompress of the same
//          pixels with its handles and buffers kept as well.
// Writes the 20-megapixel photo to DIR/photo20.jpg so that bench/run_compress.sh
// can time the command-line tools on the same file.
// Usage: compress_bench [runs] [DIR]

#include <turbojpeg.h>

#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "app/compression_engine.h"
#include "imaging/picture_jpeg.h"
#include "platform/new_picture.h"
#include "imaging/turbo_jpeg.h"

namespace {

using namespace velmoran;

// A photo-like scene: sky gradient with clouds, textured ground, hard-edged
// objects and sensor noise, so that the coders meet realistic detail.
QImage scene(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            const double horizon = 0.5 + 0.07 * std::sin(u * 8.0);
            double r, g, b;
            if (v < horizon) {
                const double cloud = std::max(0.0, std::sin(u * 11 + std::sin(v * 15) * 2) * std::cos(v * 21 + u * 4));
                r = 95 + 70 * v + 110 * cloud, g = 140 + 55 * v + 95 * cloud, b = 225 - 25 * v + 20 * cloud;
            } else {
                const double t = std::sin(x * 0.61) * std::cos(y * 0.83) + std::sin(x * 0.11 + y * 0.19);
                r = 75 + 35 * v + 20 * t, g = 105 - 25 * v + 24 * t, b = 45 + 12 * t;
            }
            if (u > 0.62 && u < 0.74 && v > 0.55 && v < 0.72) r = 175, g = 65, b = 55;
            auto c = [&](double value) { return int(std::clamp(value + noise(rng), 0.0, 255.0)); };
            row[x] = qRgb(c(r), c(g), c(b));
        }
    }
    return image;
}

bool writeJpeg(const QImage& image, int quality, const QString& path) {
    JpegEncoder encoder;
    if (!EncodePictureAsJpeg(encoder, quality, image, image.width(), image.height())) return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(encoder.data()), qint64(encoder.size())) == qint64(encoder.size());
}

struct Timing {
    double best = 0, median = 0;  // milliseconds
};

// Runs `step` once to warm up, then `runs` times.
Timing time(int runs, const std::function<bool()>& step) {
    if (!step()) {
        std::fprintf(stderr, "compress_bench: a step failed\n");
        std::exit(1);
    }
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (!step()) std::exit(1);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

void print(const char* name, Timing t) { std::printf("%-44s best %8.1f ms   median %8.1f ms\n", name, t.best, t.median); }

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp");

    // Open a 20-megapixel photo at divisor 5 to a finished preview.
    const QString photo = dir + QStringLiteral("/photo20.jpg");
    if (!writeJpeg(scene(5472, 3648), 90, photo)) return 1;
    CompressionEngine engine;
    SizeRequest scale5;
    const Timing open = time(runs, [&] {
        NewPicture picture = makeNewPicture(engine.loader, photo, scale5);
        return picture.ok() &&
               engine.makePreview(picture.image, picture.size.width(), picture.size.height(), 50);
    });

    // One quality change on a 12-megapixel picture at divisor 1.
    const QImage twelve = scene(4000, 3000);
    int quality = 50;
    const Timing change = time(runs, [&] {
        quality = quality == 50 ? 51 : 50;
        return engine.makePreview(twelve, 4000, 3000, quality);
    });

    tjhandle compressor = tjInitCompress(), decompressor = tjInitDecompress();
    unsigned long capacity = tjBufSize(4000, 3000, TJSAMP_420);
    unsigned char* jpeg = tjAlloc(int(capacity));
    std::vector<unsigned char> pixels(std::size_t(4000) * 3000 * 4);
    const Timing turbo = time(runs, [&] {
        quality = quality == 50 ? 51 : 50;
        unsigned long size = capacity;
        return tjCompress2(compressor, twelve.constBits(), 4000, int(twelve.bytesPerLine()), 3000, TJPF_BGRX, &jpeg,
                           &size, TJSAMP_420, quality, TJFLAG_NOREALLOC) == 0 &&
               tjDecompress2(decompressor, jpeg, size, pixels.data(), 4000, 4000 * 4, 3000, TJPF_BGRX, 0) == 0;
    });
    tjFree(jpeg);
    tjDestroy(compressor);
    tjDestroy(decompressor);

    std::printf("photo: %s (5472 x 3648)\n", photo.toLocal8Bit().constData());
    print("open 20 MP JPEG at divisor 5 to preview", open);
    print("quality change, 12 MP at divisor 1", change);
    print("TurboJPEG compress + decompress, 12 MP", turbo);
    std::printf("quality change / TurboJPEG (medians): %.2f\n", change.median / turbo.median);
    return 0;
}
