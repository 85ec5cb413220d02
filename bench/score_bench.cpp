// The perceptual score's speed: a 2-megapixel and a 20-megapixel pair (the
// synthetic scene against its JPEG at quality 75), best processor time and
// wall time of N runs, and the peak resident memory of the process.
// Usage: score_bench [runs]

#include <turbojpeg.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_support.h"
#include "score/ssimulacra2.h"

namespace {

std::vector<std::uint32_t> jpegRoundTrip(const std::vector<std::uint32_t>& px, int w, int h, int quality) {
    tjhandle enc = tjInitCompress(), dec = tjInitDecompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(enc, reinterpret_cast<const unsigned char*>(px.data()), w, 0, h, TJPF_BGRX, &jpeg, &size, TJSAMP_420,
                quality, TJFLAG_FASTDCT);
    std::vector<std::uint32_t> out(px.size());
    tjDecompress2(dec, jpeg, size, reinterpret_cast<unsigned char*>(out.data()), w, 0, h, TJPF_BGRX, 0);
    tjFree(jpeg);
    tjDestroy(enc);
    tjDestroy(dec);
    return out;
}

void run(int w, int h, int runs) {
    const std::vector<std::uint32_t> original = bench::syntheticScene(w, h);
    const std::vector<std::uint32_t> distorted = jpegRoundTrip(original, w, h, 75);
    const velmoran::codecs::Raster a{original.data(), w, h, 0}, b{distorted.data(), w, h, 0};
    double score = 0, bestWall = 1e9;
    const double cpu = bench::bestOf(runs, [&] {
        const auto t0 = std::chrono::steady_clock::now();
        score = velmoran::score::ssimulacra2(a, b).score;
        bestWall = std::min(bestWall, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    });
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%d x %d (%.1f MP), JPEG q75: score %.2f, processor %.0f ms, wall %.0f ms, peak RSS %ld MB\n", w, h,
                w * double(h) / 1e6, score, cpu * 1e3, bestWall * 1e3, usage.ru_maxrss / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    run(1732, 1155, runs);
    run(5472, 3648, std::max(1, runs / 3));
    return 0;
}
