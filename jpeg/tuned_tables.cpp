#include "jpeg/tuned_tables.h"

#include <algorithm>
#include <cmath>

namespace velmoran {

namespace {

// An exponent < 1 brings the high frequencies' steps toward the DC step.
constexpr double kExponent = 0.8;
constexpr double kChromaScale = 0.6;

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

void tuneQuantTables(j_compress_ptr cinfo) {
    reshape(cinfo->quant_tbl_ptrs[0], kExponent, 1.0);
    reshape(cinfo->quant_tbl_ptrs[1], kExponent, kChromaScale);
}

}  // namespace velmoran
