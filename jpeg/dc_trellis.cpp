#include "jpeg/dc_trellis.h"

#include <bit>
#include <cmath>
#include <vector>

namespace velmoran {

namespace {

int bitsOf(int value) { return std::bit_width(static_cast<unsigned>(value < 0 ? -value : value)); }

}  // namespace

int chooseDcRun(const float* values, int count, int previous, const float (&cost)[12], int* out) {
    if (count <= 0) return previous;
    // For each block, its two choices (floor and floor + 1): the least cost
    // of the run up to it ending in that choice, and the choice before.
    thread_local std::vector<std::uint8_t> from;
    from.resize(std::size_t(count) * 2);
    int before[2] = {previous, previous};
    float best[2] = {0, INFINITY};
    for (int i = 0; i < count; ++i) {
        const int low = int(std::floor(values[i]));
        float now[2];
        for (int s = 0; s < 2; ++s) {
            const int value = low + s;
            const float viaLow = best[0] + cost[bitsOf(value - before[0])];
            const float viaHigh = best[1] + cost[bitsOf(value - before[1])];
            const float error = values[i] - float(value);
            from[2 * std::size_t(i) + s] = viaHigh < viaLow;
            now[s] = (viaHigh < viaLow ? viaHigh : viaLow) + error * error;
        }
        before[0] = low;
        before[1] = low + 1;
        best[0] = now[0];
        best[1] = now[1];
    }
    int state = best[1] < best[0];
    const int last = before[state];
    for (int i = count; i-- > 0;) {
        out[i] = int(std::floor(values[i])) + state;
        state = from[2 * std::size_t(i) + state];
    }
    return last;
}

}  // namespace velmoran
