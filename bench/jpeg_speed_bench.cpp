// Encoding time of the main window's JPEG encoder with and without trellis
// quantisation: every photograph of a folder fitted within 1280 x 1280 (about
// 1 megapixel, as bench/run_jpeg_rd.sh measures bytes), coded at each quality
// baseline and progressive, fast and trellis, the best of RUNS codings each,
// timed by the thread's processor time (steadier than the wall clock on a
// loaded machine; the wall-clock best is printed beside it). Prints one line
// a photo and quality, then the median time of each encoder and the median of
// the per-picture ratios trellis / fast.
// Usage: jpeg_speed_bench DIR [RUNS] [QUALITIES] [ENCODERS]
//   ENCODERS: comma-separated among fast, trellis, fast-prog, trellis-prog
//   (default all four; the ratios need both of a pair)

#include <QColorSpace>
#include <QDir>
#include <QImage>
#include <QStringList>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "jpeg/jpeg_encoder.h"

using namespace velmoran;

namespace {

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Timing {
    double processor = 1e30;
    double wall = 1e30;
};

Timing timeEncode(JpegEncoder& encoder, const QImage& photo, int quality, const JpegOptions& options, int runs) {
    Timing best;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = threadMs();
        encoder.encode(photo.constBits(), photo.width(), photo.height(), int(photo.bytesPerLine()), false, quality,
                       options);
        best.processor = std::min(best.processor, threadMs() - cpu);
        best.wall = std::min(best.wall,
                             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: jpeg_speed_bench DIR [RUNS] [QUALITIES]\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<int> qualities;
    for (const QString& q : QString::fromLocal8Bit(argc > 3 ? argv[3] : "50,75,90").split(','))
        qualities.push_back(q.toInt());
    const char* names[] = {"fast", "trellis", "fast-prog", "trellis-prog"};
    const QStringList chosen = QString::fromLocal8Bit(argc > 4 ? argv[4] : "fast,trellis,fast-prog,trellis-prog")
                                   .split(',', Qt::SkipEmptyParts);
    std::map<std::string, std::vector<double>> times, walls;
    std::vector<double> ratio, ratioProgressive;
    JpegEncoder encoder;
    for (const QString& name : dir.entryList({"*.jpg"}, QDir::Files, QDir::Name)) {
        QImage photo(dir.filePath(name));
        if (photo.isNull()) continue;
        photo.setColorSpace(QColorSpace());
        photo = photo.scaled(1280, 1280, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
        for (int q : qualities) {
            double ms[4] = {};
            std::printf("%-20s q%-3d", qPrintable(QFileInfo(name).completeBaseName()), q);
            for (int e = 0; e < 4; ++e) {
                if (!chosen.contains(names[e])) continue;
                JpegOptions options;
                options.trellis = e % 2 == 1;
                options.progressive = e >= 2;
                const Timing t = timeEncode(encoder, photo, q, options, runs);
                ms[e] = t.processor;
                times[names[e]].push_back(t.processor);
                walls[names[e]].push_back(t.wall);
                std::printf(" %s %6.2f ms (wall %6.2f)", names[e], t.processor, t.wall);
            }
            std::printf("\n");
            if (ms[0] > 0 && ms[1] > 0) ratio.push_back(ms[1] / ms[0]);
            if (ms[2] > 0 && ms[3] > 0) ratioProgressive.push_back(ms[3] / ms[2]);
        }
    }
    for (const char* n : names)
        std::printf("median %-13s %6.2f ms processor, %6.2f ms wall\n", n, median(times[n]), median(walls[n]));
    std::printf("median ratio trellis / fast: baseline %.2f x, progressive %.2f x\n", median(ratio),
                median(ratioProgressive));
    return 0;
}
