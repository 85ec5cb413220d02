// Throughput of the GIF and BMP writers on a 12-megapixel natural-looking
// raster, capture included (the writers start from the RGB pixels). Prints
// megapixels per second, best processor time of several runs. The bytes go to
// a sink that only counts them, so the figures are the writers' own.
// Run by bench/run_codecs.sh.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

#include "codecs/bmp_writer.h"
#include "codecs/gif_writer.h"

namespace {

using namespace velmoran::codecs;

class CountingSink final : public Sink {
public:
    std::size_t size = 0;

protected:
    bool put(const void*, std::size_t n) override {
        size += n;
        return true;
    }
};

// A landscape: graded sky with clouds, hills, textured ground, a house, a
// lake, and sensor noise, so runs of equal palette colours are as broken up
// as in a photo.
std::vector<std::uint32_t> landscape(int w, int h) {
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h));
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            const double ridge = 0.5 + 0.07 * std::sin(u * 8.0) + 0.025 * std::sin(u * 37.0 + 0.7);
            double r, g, b;
            if (v < ridge) {
                const double cloud = std::max(0.0, std::sin(u * 11 + std::sin(v * 19) * 2) * std::cos(v * 21 + u * 4));
                r = 95 + 70 * v + 110 * cloud;
                g = 135 + 65 * v + 95 * cloud;
                b = 225 - 25 * v + 25 * cloud;
            } else {
                const double t = std::sin(x * 0.61) * std::cos(y * 0.83) + std::sin(x * 0.11 + y * 0.23);
                r = 75 + 45 * v + 20 * t;
                g = 115 - 35 * v + 24 * t;
                b = 45 + 12 * t;
            }
            if (u > 0.55 && u < 0.7 && v > 0.55 && v < 0.72) r = 175, g = 65, b = 55;
            const double lx = (u - 0.3) / 0.14, ly = (v - 0.82) / 0.06;
            if (lx * lx + ly * ly < 1) r = 45, g = 85 + 20 * std::sin(x * 0.3), b = 165;
            auto channel = [&](double c) { return std::uint32_t(std::clamp(c + noise(rng), 0.0, 255.0)); };
            px[std::size_t(y) * std::size_t(w) + std::size_t(x)] = channel(r) << 16 | channel(g) << 8 | channel(b);
        }
    }
    return px;
}

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Best processor time of `runs` runs, in seconds: other work on a shared
// machine does not count.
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
    const std::vector<std::uint32_t> pixels = landscape(w, h);
    const Raster raster{pixels.data(), w, h, 0};
    const double mp = double(w) * h / 1e6;

    struct Row {
        const char* name;
        std::function<Result(Sink&)> write;
    };
    const Row rows[] = {
        {"GIF 256 colours (capture included)", [&](Sink& s) { return SaveAsGif(raster, GifOptions{8}, s); }},
        {"GIF 4 greys (capture included)", [&](Sink& s) { return SaveAsGif(raster, GifOptions{2}, s); }},
        {"BMP 24 bits", [&](Sink& s) { return SaveAsBmp(raster, BmpOptions{24}, s); }},
        {"BMP 8 bits", [&](Sink& s) { return SaveAsBmp(raster, BmpOptions{8}, s); }},
        {"BMP 4 bits", [&](Sink& s) { return SaveAsBmp(raster, BmpOptions{4}, s); }},
    };
    if (argc > 2) {  // profiling: the 256-colour GIF alone
        for (int i = 0; i < runs; ++i) {
            CountingSink sink;
            if (!rows[0].write(sink)) return 1;
        }
        return 0;
    }
    std::printf("raster: %d x %d (%.1f MP), best processor time of %d runs\n", w, h, mp, runs);
    for (const Row& row : rows) {
        std::size_t size = 0;
        const double t = bestOf(runs, [&] {
            CountingSink sink;
            if (!row.write(sink)) std::abort();
            size = sink.size;
        });
        std::printf("%-36s %8.1f MP/s  %9zu bytes\n", row.name, mp / t, size);
    }
    return 0;
}
