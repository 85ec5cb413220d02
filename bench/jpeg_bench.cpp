// Throughput of the JPEG writer against libjpeg-turbo's TurboJPEG on the same
// 12-megapixel raster (4:2:0, quality 85). Prints megapixels per second (best
// of several runs) and the ratios. Run by bench/run_codecs.sh.

#include <turbojpeg.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "codecs/jpeg_writer.h"

namespace {

using velmoran::codecs::JpegOptions;
using velmoran::codecs::MemorySink;
using velmoran::codecs::Raster;

// A natural-looking scene: sky gradient, rolling hills, textured ground,
// a few hard-edged objects and sensor noise.
std::vector<std::uint32_t> syntheticScene(int w, int h) {
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    std::mt19937 rng(2024);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            const double horizon = 0.45 + 0.08 * std::sin(u * 9.0) + 0.03 * std::sin(u * 31.0 + 1.3);
            double r, g, b;
            if (v < horizon) {  // sky with soft clouds
                const double cloud = std::max(0.0, std::sin(u * 13 + std::sin(v * 17) * 2) * std::cos(v * 23 + u * 5));
                r = 90 + 80 * v + 120 * cloud;
                g = 140 + 60 * v + 100 * cloud;
                b = 230 - 30 * v + 20 * cloud;
            } else {  // grass and earth with fine texture
                const double t = std::sin(x * 0.7) * std::cos(y * 0.9) + std::sin(x * 0.13 + y * 0.21);
                r = 70 + 40 * v + 18 * t;
                g = 110 - 30 * v + 25 * t;
                b = 40 + 10 * t;
            }
            // Hard-edged objects: a house and a lake.
            if (u > 0.6 && u < 0.75 && v > 0.5 && v < 0.7) r = 180, g = 60, b = 50;
            const double lx = (u - 0.25) / 0.15, ly = (v - 0.8) / 0.07;
            if (lx * lx + ly * ly < 1) r = 40, g = 80 + 20 * std::sin(x * 0.3), b = 160;
            auto clamp = [&](double c) { return std::uint32_t(std::clamp(c + noise(rng), 0.0, 255.0)); };
            px[std::size_t(y) * w + x] = clamp(r) << 16 | clamp(g) << 8 | clamp(b);
        }
    }
    return px;
}

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Best processor time of `runs` runs, in seconds. Processor time rather than
// wall time, so that other work on a shared machine does not count.
double bestOf(int runs, const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const double t0 = threadSeconds();
        run();
        best = std::min(best, threadSeconds() - t0);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int w = 4000, h = 3000;
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    const std::vector<std::uint32_t> pixels = syntheticScene(w, h);
    const Raster raster{pixels.data(), w, h, 0};
    const double mp = double(w) * h / 1e6;

    // Both sides write into memory that is already allocated.
    std::size_t oursColourSize = 0, oursGreySize = 0;
    MemorySink sink;
    sink.bytes.reserve(std::size_t(w) * h * 2);
    auto ours = [&](bool grey, std::size_t& size) {
        sink.bytes.clear();
        if (!velmoran::codecs::SaveAsJpeg(raster, JpegOptions{85, grey}, sink)) std::abort();
        size = sink.bytes.size();
    };
    if (argc > 2) {  // profiling: the colour encoder alone
        for (int i = 0; i < runs; ++i) ours(false, oursColourSize);
        return 0;
    }
    tjhandle tj = tjInitCompress();
    unsigned long tjCapacity = tjBufSize(w, h, TJSAMP_420);
    unsigned char* tjBuffer = tjAlloc(static_cast<int>(tjCapacity));
    unsigned long tjSize = 0;
    auto turbo = [&] {
        tjSize = tjCapacity;
        if (tjCompress2(tj, reinterpret_cast<const unsigned char*>(pixels.data()), w, 0, h, TJPF_BGRX, &tjBuffer,
                        &tjSize, TJSAMP_420, 85, TJFLAG_NOREALLOC) != 0)
            std::abort();
    };

    const double tColour = bestOf(runs, [&] { ours(false, oursColourSize); });
    const double tGrey = bestOf(runs, [&] { ours(true, oursGreySize); });
    const double tTurbo = bestOf(runs, turbo);
    tjFree(tjBuffer);
    tjDestroy(tj);

    std::printf("raster: %d x %d (%.1f MP), best processor time of %d runs\n", w, h, mp, runs);
    std::printf("%-34s %8.1f MP/s  %9zu bytes  %.2fx TurboJPEG\n", "velmoran JPEG colour 4:2:0 q85", mp / tColour,
                oursColourSize, tTurbo / tColour);
    std::printf("%-34s %8.1f MP/s  %9zu bytes  %.2fx TurboJPEG\n", "velmoran JPEG greyscale q85", mp / tGrey,
                oursGreySize, tTurbo / tGrey);
    std::printf("%-34s %8.1f MP/s  %9lu bytes\n", "TurboJPEG colour 4:2:0 q85", mp / tTurbo, tjSize);
    return 0;
}
