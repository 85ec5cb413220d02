#pragma once
// Shared by the benchmarks: a 12-megapixel-class synthetic photo and a timer
// that counts the process's own processor time.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

namespace bench {

// A natural-looking scene: sky gradient, rolling hills, textured ground,
// a few hard-edged objects and sensor noise.
inline std::vector<std::uint32_t> syntheticScene(int w, int h) {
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

inline double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Best processor time of `runs` runs, in seconds. Processor time rather than
// wall time, so that other work on a shared machine does not count.
inline double bestOf(int runs, const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const double t0 = threadSeconds();
        run();
        best = std::min(best, threadSeconds() - t0);
    }
    return best;
}

}  // namespace bench
