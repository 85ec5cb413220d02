#include "jpeg/tuned_tables.h"

#include <algorithm>
#include <cmath>

namespace velmoran {

namespace {

// The exponent and lambda run in a straight line from quality 20 to 95 (and
// stay beyond). An exponent < 1 brings the high frequencies' steps toward the
// DC step; flatter pays at low qualities, while at high ones it spends bits
// on noise.
constexpr int kLowQuality = 20, kHighQuality = 95;
constexpr double kExponentLow = 0.6, kExponentHigh = 0.75;
constexpr double kLambdaLow = 0.2, kLambdaHigh = 0.1;
constexpr double kChromaScale = 0.6;

// The luma table's shape at quality 50, natural order: the table Klein,
// Silverstein and Carney derived from the eye's sensitivity to each DCT
// frequency. Against the standard's table it steps the lowest frequencies
// more finely and the highest more coarsely, and it is symmetric: horizontal
// and vertical detail are treated alike.
constexpr double kLumaShape[64] = {
    10, 12, 14,  19,  26,  38,  57,  86,  12, 18, 21,  28,  35,  41,  54,  76,   //
    14, 21, 25,  32,  44,  63,  92,  136, 19, 28, 32,  41,  54,  75,  107, 157,  //
    26, 35, 44,  54,  70,  95,  132, 190, 38, 41, 63,  75,  95,  125, 170, 239,  //
    57, 54, 92,  107, 132, 170, 227, 312, 86, 76, 136, 157, 190, 239, 312, 419};

double along(int quality, double low, double high) {
    const double t = std::clamp(double(quality - kLowQuality) / (kHighQuality - kLowQuality), 0.0, 1.0);
    return low + (high - low) * t;
}

// dc * (s / dc)^e for each step s of `steps`.
void flatten(double (&steps)[DCTSIZE2], double exponent) {
    const double dc = steps[0];
    for (double& s : steps) s = dc * std::pow(s / dc, exponent);
}

double geometricMean(const double (&steps)[DCTSIZE2]) {
    double sum = 0;
    for (double s : steps) sum += std::log(s);
    return std::exp(sum / DCTSIZE2);
}

void store(JQUANT_TBL* table, const double (&steps)[DCTSIZE2], double scale) {
    for (int k = 0; k < DCTSIZE2; ++k) table->quantval[k] = UINT16(std::clamp(std::lround(steps[k] * scale), 1L, 255L));
    table->sent_table = FALSE;
}

// Luma: the shape scaled by quality as libjpeg scales the standard table,
// flattened, then scaled so that its steps' geometric mean is that of the
// standard table flattened alike: each quality keeps about the look it had.
void reshapeLuma(JQUANT_TBL* table, int quality, double exponent) {
    if (!table) return;
    const double percent = jpeg_quality_scaling(quality);
    double standard[DCTSIZE2], shaped[DCTSIZE2];
    for (int k = 0; k < DCTSIZE2; ++k) {
        standard[k] = table->quantval[k];
        shaped[k] = std::max(1.0, std::floor((kLumaShape[k] * percent + 50) / 100));
    }
    flatten(standard, exponent);
    flatten(shaped, exponent);
    store(table, shaped, geometricMean(standard) / geometricMean(shaped));
}

// Chroma: the standard table flattened, then finer.
void reshapeChroma(JQUANT_TBL* table, double exponent) {
    if (!table) return;
    double steps[DCTSIZE2];
    for (int k = 0; k < DCTSIZE2; ++k) steps[k] = table->quantval[k];
    flatten(steps, exponent);
    store(table, steps, kChromaScale);
}

}  // namespace

float trellisLambda(int quality) { return float(along(quality, kLambdaLow, kLambdaHigh)); }

void tuneQuantTables(j_compress_ptr cinfo, int quality) {
    const double exponent = along(quality, kExponentLow, kExponentHigh);
    reshapeLuma(cinfo->quant_tbl_ptrs[0], quality, exponent);
    reshapeChroma(cinfo->quant_tbl_ptrs[1], exponent);
}

}  // namespace velmoran
