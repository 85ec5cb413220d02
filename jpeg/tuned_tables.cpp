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
constexpr double kExponentLow = 0.65, kExponentHigh = 0.8;
constexpr double kLambdaLow = 0.2, kLambdaHigh = 0.1;
constexpr double kChromaScale = 0.6;

double along(int quality, double low, double high) {
    const double t = std::clamp(double(quality - kLowQuality) / (kHighQuality - kLowQuality), 0.0, 1.0);
    return low + (high - low) * t;
}

void reshape(JQUANT_TBL* table, double exponent, double scale) {
    if (!table) return;
    const double dc = table->quantval[0];
    for (int k = 0; k < DCTSIZE2; ++k) {
        const double step = dc * std::pow(table->quantval[k] / dc, exponent) * scale;
        table->quantval[k] = UINT16(std::clamp(std::lround(step), 1L, 255L));
    }
    table->sent_table = FALSE;
}

}  // namespace

float trellisLambda(int quality) { return float(along(quality, kLambdaLow, kLambdaHigh)); }

void tuneQuantTables(j_compress_ptr cinfo, int quality) {
    const double exponent = along(quality, kExponentLow, kExponentHigh);
    reshape(cinfo->quant_tbl_ptrs[0], exponent, 1.0);
    reshape(cinfo->quant_tbl_ptrs[1], exponent, kChromaScale);
}

}  // namespace velmoran
