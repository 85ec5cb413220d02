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

#include "bench/bench_support.h"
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

}  // namespace

int main(int argc, char** argv) {
    const int w = 4000, h = 3000;
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    const std::vector<std::uint32_t> pixels = bench::syntheticScene(w, h);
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
        const double t = bench::bestOf(runs, [&] {
            CountingSink sink;
            if (!row.write(sink)) std::abort();
            size = sink.size;
        });
        std::printf("%-36s %8.1f MP/s  %9zu bytes\n", row.name, mp / t, size);
    }
    return 0;
}
