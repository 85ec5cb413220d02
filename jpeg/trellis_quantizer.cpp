#include "jpeg/trellis_quantizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jpeg/dc_trellis.h"
// jpegint.h, which has no include guard, comes with huffman_statistics.h.
#include "jpeg/huffman_statistics.h"
#include "jpeg/jpeg_block_mask.h"

namespace velmoran {

struct TrellisQuantizer::Hook {
    jpeg_forward_dct pub;  // first, so that cinfo->fdct leads back here
    TrellisTables tables[MAX_COMPONENTS];
    float lambda = 0;
    bool dcTrellis = false;
    std::uint16_t steps[MAX_COMPONENTS][64] = {};
    // Each component's block rows of the iMCU row under way: where they are
    // and their DC in quantiser steps, chosen together once the last is in.
    struct Rows {
        int done = 0;  // block rows so far
        JBLOCKROW blocks[MAX_SAMP_FACTOR] = {};
        std::vector<float> dc;
        std::vector<float> dcInOrder;
        std::vector<int> chosen;
        int lastDc = 0;
    } rows[MAX_COMPONENTS];
};

namespace {

using jpeg_block::kNatural;

constexpr int kMaxAcBits = 10;  // of an AC coefficient of 8-bit samples

// Row u holds C(u)/2 cos((2x+1)u pi/16), C(0) = 1/sqrt(2): the DCT as the
// JPEG standard defines it is M X M^T.
struct DctMatrix {
    float m[8][8];
    float transposed[8][8];
    DctMatrix() {
        const double pi = std::acos(-1.0);
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                transposed[x][u] = m[u][x] =
                    float((u == 0 ? std::sqrt(0.5) : 1.0) / 2 * std::cos((2 * x + 1) * u * pi / 16));
    }
};
const DctMatrix kDct;

int bitsOf(int value) { return std::bit_width(static_cast<unsigned>(value < 0 ? -value : value)); }

// The code length of every symbol of `table`; symbols it lacks get a length
// no choice will want.
template <std::size_t N>
void codeLengths(const JHUFF_TBL* table, std::uint8_t (&lengths)[N]) {
    std::fill(std::begin(lengths), std::end(lengths), std::uint8_t(24));
    if (!table) return;
    int symbol = 0;
    for (int length = 1; length <= 16; ++length)
        for (int i = 0; i < table->bits[length]; ++i) {
            const int value = table->huffval[symbol++];
            if (value < int(N)) lengths[value] = std::uint8_t(length);
        }
}

TrellisQuantizer::Hook& hookOf(j_compress_ptr cinfo) { return *reinterpret_cast<TrellisQuantizer::Hook*>(cinfo->fdct); }

void startPass(j_compress_ptr) {}

// The bits one DC difference costs next to the AC coefficients' bits: a DC
// error of a step shows as a flat shift of the whole block, so DC bits are
// spent more freely (chosen by measurement, bench/run_jpeg_rd.sh).
constexpr float kDcRateWeight = 0.15f;

// Whether the file codes its DC differences as one sequential scan does:
// a sequential file of one scan, or a progressive one whose DC scan takes
// every component, interleaved, at full precision.
bool dcCodedAsSequential(j_compress_ptr cinfo) {
    if (!cinfo->progressive_mode) return cinfo->num_scans == 1;
    for (int i = 0; i < cinfo->num_scans; ++i) {
        const jpeg_scan_info& scan = cinfo->scan_info[i];
        if (scan.Ss == 0 && scan.Ah == 0)
            return scan.comps_in_scan == cinfo->num_components && scan.Al == 0;
    }
    return false;
}

void setRates(TrellisQuantizer::Hook& hook, int ci, const SymbolBits& bits) {
    TrellisTables& tables = hook.tables[ci];
    prepareTrellisTables(hook.steps[ci], bits, hook.lambda, tables);
    for (int size = 0; size < 12; ++size)
        tables.dcCost[size] = hook.lambda * kDcRateWeight * float(bits.dc[size] + size);
}

// The DC coefficients of the component's block rows of this iMCU row, in
// the order the scan codes them: MCU by MCU, each MCU's blocks row by row.
// The blocks that pad an MCU at the right edge repeat the DC before them, as
// libjpeg made them, so they add nothing to the differences.
void chooseDc(TrellisQuantizer::Hook& hook, const jpeg_component_info& component, int blockRows, int width) {
    TrellisQuantizer::Hook::Rows& rows = hook.rows[component.component_index];
    const int across = component.h_samp_factor;
    const int padded = (width + across - 1) / across * across;
    rows.dcInOrder.clear();
    for (int mcu = 0; mcu < padded; mcu += across)
        for (int r = 0; r < blockRows; ++r)
            for (int col = mcu; col < std::min(mcu + across, width); ++col)
                rows.dcInOrder.push_back(rows.dc[std::size_t(r) * std::size_t(width) + std::size_t(col)]);
    rows.chosen.resize(rows.dcInOrder.size());
    rows.lastDc = chooseDcRun(rows.dcInOrder.data(), int(rows.dcInOrder.size()), rows.lastDc,
                              hook.tables[component.component_index].dcCost, rows.chosen.data());
    std::size_t i = 0;
    for (int mcu = 0; mcu < padded; mcu += across)
        for (int r = 0; r < blockRows; ++r)
            for (int col = mcu; col < std::min(mcu + across, width); ++col)
                rows.blocks[r][col][0] = JCOEF(rows.chosen[i++]);
    for (int r = 0; r < blockRows; ++r)
        for (int col = width; col < padded; ++col) rows.blocks[r][col][0] = rows.blocks[r][width - 1][0];
}

// libjpeg's forward_DCT: `num_blocks` blocks from column `start_col` of rows
// `start_row`.. of the component's samples into `blocks`. libjpeg's first
// pass hands over each component's block rows of an iMCU row in turn, each
// row whole.
void forwardDct(j_compress_ptr cinfo, jpeg_component_info* component, JSAMPARRAY samples, JBLOCKROW blocks,
                JDIMENSION startRow, JDIMENSION startCol, JDIMENSION count) {
    TrellisQuantizer::Hook& hook = hookOf(cinfo);
    const int ci = component->component_index;
    const TrellisTables& tables = hook.tables[ci];
    TrellisQuantizer::Hook::Rows& rows = hook.rows[ci];
    const int row = rows.done++;
    const int inImcu = row % component->v_samp_factor;
    const bool dcTrellis = hook.dcTrellis;
    if (dcTrellis) {
        rows.blocks[inImcu] = blocks;
        rows.dc.resize(std::size_t(inImcu + 1) * count);
    }
    float block[64], coefficients[64];
    for (JDIMENSION b = 0; b < count; ++b) {
        for (int y = 0; y < 8; ++y) {
            const JSAMPLE* line = samples[startRow + JDIMENSION(y)] + startCol + 8 * b;
            for (int x = 0; x < 8; ++x) block[8 * y + x] = float(int(line[x]) - CENTERJSAMPLE);
        }
        forwardDct8x8(block, coefficients);
        trellisQuantizeBlock(coefficients, tables, blocks[b]);
        if (dcTrellis) rows.dc[std::size_t(inImcu) * count + b] = coefficients[0] / tables.divisorDc;
    }
    const bool lastOfImcu =
        inImcu == component->v_samp_factor - 1 || row == int(component->height_in_blocks) - 1;
    if (dcTrellis && lastOfImcu) chooseDc(hook, *component, inImcu + 1, int(count));
}

}  // namespace

// Eight floats that the compiler keeps in one AVX register (two SSE ones in
// the plain clone).
typedef float Row8 __attribute__((vector_size(32)));

// Both halves of the transform add up rows of eight scaled by one number:
// T = M X as rows of X scaled by M's entries, then out = T M^T as rows of
// M^T scaled by T's entries. The sums keep one order in every clone, so the
// AVX2 clone gives the very same coefficients as the plain one.
__attribute__((target_clones("avx2", "default"))) void forwardDct8x8(const float* samples, float* out) {
    Row8 x[8], t[8], c[8];
    std::memcpy(x, samples, sizeof x);
    std::memcpy(c, kDct.transposed, sizeof c);
    for (int u = 0; u < 8; ++u) {
        Row8 row = x[0] * kDct.m[u][0];
        for (int y = 1; y < 8; ++y) row += x[y] * kDct.m[u][y];
        t[u] = row;
    }
    for (int u = 0; u < 8; ++u) {
        Row8 row = c[0] * t[u][0];
        for (int k = 1; k < 8; ++k) row += c[k] * t[u][k];
        std::memcpy(out + 8 * u, &row, sizeof row);
    }
}

void prepareTrellisTables(const std::uint16_t* steps, const SymbolBits& bits, float lambda, TrellisTables& tables) {
    for (int n = 0; n < 64; ++n) tables.inverse[n] = 1.0f / float(steps[n]);
    tables.divisorDc = float(steps[0]);
    tables.rounding = lambda <= 0;
    for (int symbol = 0; symbol < 256; ++symbol)
        tables.symbolCost[symbol] = lambda * float(bits.ac[symbol] + (symbol & 15));
    tables.zrlCost = lambda * float(bits.ac[0xF0]);
    for (int run = 0; run < 64; ++run)
        for (int size = 0; size < 16; ++size)
            tables.runCost[(run << 4) | size] =
                tables.zrlCost * float(run >> 4) + tables.symbolCost[((run & 15) << 4) | size];
    tables.eobCost = lambda * float(bits.ac[0x00]);
    for (int size = 0; size <= kMaxAcBits; ++size) {
        for (int j = 0; j < 64; ++j) tables.reachCost[size][j] = tables.runCost[((63 - j) << 4) | size];
        for (int j = 64; j < 72; ++j) tables.reachCost[size][j] = 0;
    }
}

void trellisQuantizeBlock(const float* coefficients, const std::uint16_t* steps, const SymbolBits& bits,
                          float lambda, JCOEF* out) {
    TrellisTables tables;
    prepareTrellisTables(steps, bits, lambda, tables);
    trellisQuantizeBlock(coefficients, tables, out);
}

namespace {

// The AC coefficients that do not round to zero (bit k for the k-th in
// zigzag order), from the block in quantiser steps in natural order.
std::uint64_t roundedAway(const float* flat) {
    std::uint64_t natural = 0;
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps(0.5f), sign = _mm_set1_ps(-0.0f);
    for (int i = 0; i < 16; ++i) {
        const __m128 magnitude = _mm_andnot_ps(sign, _mm_loadu_ps(flat + 4 * i));
        natural |= std::uint64_t(unsigned(_mm_movemask_ps(_mm_cmpge_ps(magnitude, half)))) << (4 * i);
    }
#else
    for (int n = 0; n < 64; ++n) natural |= std::uint64_t(std::fabs(flat[n]) >= 0.5f) << n;
#endif
    natural &= ~std::uint64_t(1);
    std::uint64_t zigzag = 0;
    for (int byte = 0; byte < 8; ++byte) zigzag |= jpeg_block::kZigzagBytes.bits[byte][(natural >> (8 * byte)) & 0xFF];
    return zigzag;
}

// The least of base[p] + reach[64 - k + p] over the positions p < k: eight
// positions at a time (base is infinite where no coefficient is coded).
inline float leastReach(const float* base, const float* reach, int k) {
    Row8 least, b, r;
    std::memcpy(&b, base, sizeof b);
    std::memcpy(&r, reach + 64 - k, sizeof r);
    least = b + r;
    for (int p = 8; p < k; p += 8) {
        std::memcpy(&b, base + p, sizeof b);
        std::memcpy(&r, reach + 64 - k + p, sizeof r);
        const Row8 sum = b + r;
        least = sum < least ? sum : least;
    }
    float result = least[0];
    for (int i = 1; i < 8; ++i) result = least[i] < result ? least[i] : result;
    return result;
}

}  // namespace

// The choice in zigzag order, measured against coding every AC coefficient
// as zero: a coefficient coded as v instead changes the distortion by
// (m - v)^2 - m^2 and costs its symbol and the zeros' run before it; the
// block's end costs an end-of-block code unless the 63rd is coded.
__attribute__((target_clones("avx2", "default"))) void trellisQuantizeBlock(const float* coefficients,
                                                                              const TrellisTables& tables, JCOEF* out) {
    std::memset(out, 0, 64 * sizeof(JCOEF));
    // DC: rounded here; the encoder may choose it again with its neighbours'.
    out[0] = JCOEF(std::lround(coefficients[0] / tables.divisorDc));
    float flat[64];
    for (int n = 0; n < 64; ++n) flat[n] = coefficients[n] * tables.inverse[n];
    // Most blocks of smooth areas and of chroma round to nothing.
    std::uint64_t coded = roundedAway(flat);
    if (coded == 0) return;
    if (tables.rounding) {
        for (; coded != 0; coded &= coded - 1) {
            const int n = kNatural[std::countr_zero(coded)];
            const int rounded = int(std::fabs(flat[n]) + 0.5f);
            out[n] = JCOEF(flat[n] < 0 ? -rounded : rounded);
        }
        return;
    }
    // base[k]: the least cost of the block up to coding the k-th coefficient
    // as non-zero (infinite where it cannot be); the value and size chosen
    // there and the cost of reaching it from the coefficient before.
    alignas(32) float base[64];
    for (float& b : base) b = INFINITY;
    base[0] = 0;
    int value[64], size[64];
    float reached[64];
    int last = 0;
    float leastCost = tables.eobCost;
    for (std::uint64_t left = coded; left != 0; left &= left - 1) {
        const int k = std::countr_zero(left);
        const float magnitude = std::fabs(flat[kNatural[k]]);
        const int top = std::min(int(magnitude + 0.5f), (1 << kMaxAcBits) - 1);
        // Rounding and rounding toward zero share their size (and so the
        // cost of getting there) unless the rounded value is a power of two.
        float best = INFINITY, reach = 0;
        int sizeBefore = 0;
        for (int v = top; v >= std::max(1, top - 1); --v) {
            const int bits = bitsOf(v);
            if (bits != sizeBefore) {
                sizeBefore = bits;
                reach = leastReach(base, tables.reachCost[bits], k);
            }
            const float error = magnitude - float(v);
            const float cost = reach + error * error - magnitude * magnitude;
            if (cost < best) {
                best = cost;
                value[k] = v;
                size[k] = bits;
                reached[k] = reach;
            }
        }
        base[k] = best;
        const float end = best + (k < 63 ? tables.eobCost : 0.0f);
        if (end < leastCost) {
            leastCost = end;
            last = k;
        }
    }
    // Back from the last coefficient coded: the one before is the first
    // position whose cost reaches it at the cost found.
    for (int k = last; k != 0;) {
        const int n = kNatural[k];
        out[n] = JCOEF(flat[n] < 0 ? -value[k] : value[k]);
        const float* reach = tables.reachCost[size[k]] + 64 - k;
        int p = 0;
        while (p < k - 1 && base[p] + reach[p] != reached[k]) ++p;
        k = p;
    }
}

TrellisQuantizer::TrellisQuantizer() : hook_(std::make_unique<Hook>()) {}

TrellisQuantizer::~TrellisQuantizer() = default;

void TrellisQuantizer::attach(j_compress_ptr cinfo, float lambda) {
    Hook& hook = *hook_;
    hook = Hook{};
    hook.pub.start_pass = startPass;
    hook.pub.forward_DCT = forwardDct;
    hook.lambda = lambda;
    // Whole block rows come one after another only in the first of several
    // passes; the DC differences must be coded as one sequential scan codes
    // them.
    hook.dcTrellis = lambda > 0 && cinfo->optimize_coding && dcCodedAsSequential(cinfo);
    // The Huffman tables in place now: the standard ones, or the fixed ones
    // coded with.
    for (int ci = 0; ci < cinfo->num_components && ci < MAX_COMPONENTS; ++ci) {
        const jpeg_component_info& component = cinfo->comp_info[ci];
        SymbolBits bits;
        codeLengths(cinfo->dc_huff_tbl_ptrs[component.dc_tbl_no], bits.dc);
        codeLengths(cinfo->ac_huff_tbl_ptrs[component.ac_tbl_no], bits.ac);
        std::fill(hook.steps[ci], hook.steps[ci] + 64, std::uint16_t(1));
        if (const JQUANT_TBL* table = cinfo->quant_tbl_ptrs[component.quant_tbl_no])
            std::copy(table->quantval, table->quantval + 64, hook.steps[ci]);
        setRates(hook, ci, bits);
    }
    cinfo->fdct = &hook.pub;
}

}  // namespace velmoran
