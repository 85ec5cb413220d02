#pragma once
// The JPEG writer's pipeline over whole MCU rows: colour conversion of a strip
// into sample planes, then transform and quantisation block by block. Gives
// exactly the numbers of ReadMcu and TransformBlock, several times faster
// (AVX-512 or AVX2 when the processor has them, else plain code).

#include <cstdint>
#include <vector>

#include "codecs/jpeg_transform.h"

namespace velmoran::codecs {

// Level-shifted samples of one MCU row, padded with black to whole MCUs.
struct StripPlanes {
    int lumaStride = 0;    // padded width
    int chromaStride = 0;  // padded width / 2 (colour only)
    std::vector<std::int16_t> y, cb, cr;
};

void prepareStrip(const JpegGeometry& g, StripPlanes& planes);

// Converts MCU row `mcuRow` of the picture into `planes`.
void convertStrip(const Raster& raster, const JpegGeometry& g, int mcuRow, StripPlanes& planes);

// Divisors widened once per save for the vectorised quantisation.
struct WideDivisors {
    alignas(64) double lum[64];
    alignas(64) double chrom[64];
};
WideDivisors widenDivisors(const QuantTables& tables);

// Transform and quantisation of the 8 x 8 samples at `samples` (rows `stride`
// apart) into zigzag coefficients; returns their non-zero mask (bit i for
// zigzag position i). Runs the widest kernel this processor has.
std::uint64_t transformBlockFast(const std::int16_t* samples, std::ptrdiff_t stride, const double divisors[64],
                                 std::int16_t coefficients[64]);

// The kernels one by one, for tests on processors that have them.
enum class Kernel { Plain, Avx2, Avx512 };
bool kernelAvailable(Kernel k);
std::uint64_t transformBlockWith(Kernel k, const std::int16_t* samples, std::ptrdiff_t stride,
                                 const double divisors[64], std::int16_t coefficients[64]);

}  // namespace velmoran::codecs
