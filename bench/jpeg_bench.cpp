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

#include "bench/bench_support.h"
#include "codecs/jpeg_writer.h"

namespace {

using bench::bestOf;
using bench::syntheticScene;
using velmoran::codecs::JpegOptions;
using velmoran::codecs::MemorySink;
using velmoran::codecs::Raster;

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
