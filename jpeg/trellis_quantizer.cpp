#include "jpeg/trellis_quantizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <jpegint.h>

#include "jpeg/jpeg_block_mask.h"

namespace velmoran {

struct TrellisQuantizer::Hook {
    jpeg_forward_dct pub;  // first, so that cinfo->fdct leads back here
    TrellisTables tables[MAX_COMPONENTS];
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

// libjpeg's forward_DCT: `num_blocks` blocks from column `start_col` of rows
// `start_row`.. of the component's samples into `blocks`.
void forwardDct(j_compress_ptr cinfo, jpeg_component_info* component, JSAMPARRAY samples, JBLOCKROW blocks,
                JDIMENSION startRow, JDIMENSION startCol, JDIMENSION count) {
    const TrellisTables& tables = hookOf(cinfo).tables[component->component_index];
    float block[64], coefficients[64];
    for (JDIMENSION b = 0; b < count; ++b) {
        for (int y = 0; y < 8; ++y) {
            const JSAMPLE* row = samples[startRow + JDIMENSION(y)] + startCol + 8 * b;
            for (int x = 0; x < 8; ++x) block[8 * y + x] = float(int(row[x]) - CENTERJSAMPLE);
        }
        forwardDct8x8(block, coefficients);
        trellisQuantizeBlock(coefficients, tables, blocks[b]);
    }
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
}

void trellisQuantizeBlock(const float* coefficients, const std::uint16_t* steps, const SymbolBits& bits,
                          float lambda, JCOEF* out) {
    TrellisTables tables;
    prepareTrellisTables(steps, bits, lambda, tables);
    trellisQuantizeBlock(coefficients, tables, out);
}

void trellisQuantizeBlock(const float* coefficients, const TrellisTables& tables, JCOEF* out) {
    // DC: rounded; it is coded as a difference from the block before, which
    // this block-by-block choice cannot see.
    std::memset(out, 0, 64 * sizeof(JCOEF));
    out[0] = JCOEF(std::lround(coefficients[0] / tables.divisorDc));
    // Most blocks of smooth areas and of chroma round to nothing: one
    // vectorised look over the block finds them.
    float flat[64];
    for (int n = 0; n < 64; ++n) flat[n] = coefficients[n] * tables.inverse[n];
    int rounded = 0;  // AC coefficients that do not round to zero
    for (int n = 0; n < 64; ++n) rounded += std::fabs(flat[n]) >= 0.5f;
    if (rounded - (std::fabs(flat[0]) >= 0.5f) == 0) return;
    // In zigzag order: the magnitude in steps, its sign, the distortion of
    // coding zero and (summed) of coding zeros up to k.
    float magnitude[64], zeroCost[64];
    bool negative[64];
    int candidate[64];  // the rounded magnitude; rounding toward zero is one less
    int positions[64];  // the coefficients that may be coded non-zero
    int count = 0;
    magnitude[0] = 0;
    for (int k = 1; k < 64; ++k) {
        const float c = flat[kNatural[k]];
        negative[k] = c < 0;
        magnitude[k] = std::fabs(c);
        candidate[k] = int(magnitude[k] + 0.5f);
        positions[count] = k;
        count += candidate[k] > 0;
    }
    // The running sums in four independent quarters, then joined: a quarter
    // of the chain of dependent additions.
    float sums[4] = {};
    for (int i = 0; i < 16; ++i)
        for (int q = 0; q < 4; ++q) zeroCost[16 * q + i] = sums[q] += magnitude[16 * q + i] * magnitude[16 * q + i];
    for (int q = 1; q < 4; ++q)
        for (int i = 0; i < 16; ++i) zeroCost[16 * q + i] += zeroCost[16 * q - 1];
    if (tables.rounding) {
        for (int i = 0; i < count; ++i) {
            const int k = positions[i];
            out[kNatural[k]] = JCOEF(negative[k] ? -candidate[k] : candidate[k]);
        }
        return;
    }

    // Node 0 is the DC coefficient, where every block starts; node i + 1 is
    // positions[i] coded non-zero. best: the least cost of coding up to the
    // node; base: that cost less the distortion of zeros up to it, which the
    // cost of a zero run after it adds back.
    float best[64], base[64];
    int value[64], previous[64], at[64];
    best[0] = base[0] = 0;
    at[0] = 0;
    for (int i = 1; i <= count; ++i) {
        const int k = positions[i - 1];
        at[i] = k;
        best[i] = 3.4e38f;
        const int top = std::min(candidate[k], (1 << kMaxAcBits) - 1);
        // Rounding and rounding toward zero share their size (and so the
        // cost of getting there) unless the rounded value is a power of two.
        int sizeBefore = 0, from = 0;
        float reach = 0;
        for (int v = top; v >= std::max(1, top - 1); --v) {
            const int size = bitsOf(v);
            if (size != sizeBefore) {
                sizeBefore = size;
                reach = 3.4e38f;
                for (int j = 0; j < i; ++j) {
                    const int run = k - at[j] - 1;
                    const float cost = base[j] + tables.runCost[(run << 4) | size];
                    if (cost < reach) {
                        reach = cost;
                        from = j;
                    }
                }
            }
            const float error = magnitude[k] - float(v);
            const float cost = reach + zeroCost[k - 1] + error * error;
            if (cost < best[i]) {
                best[i] = cost;
                value[i] = v;
                previous[i] = from;
            }
        }
        base[i] = best[i] - zeroCost[k];
    }
    // Where the block ends: after the last non-zero, zeros cost their
    // distortion and the end-of-block code (none after the 63rd).
    int last = 0;
    float leastCost = zeroCost[63] + tables.eobCost;
    for (int i = 1; i <= count; ++i) {
        const float cost = base[i] + zeroCost[63] + (at[i] < 63 ? tables.eobCost : 0.0f);
        if (cost < leastCost) {
            leastCost = cost;
            last = i;
        }
    }
    for (int i = last; i != 0; i = previous[i]) {
        const int k = at[i];
        out[kNatural[k]] = JCOEF(negative[k] ? -value[i] : value[i]);
    }
}

TrellisQuantizer::TrellisQuantizer() : hook_(std::make_unique<Hook>()) {}

TrellisQuantizer::~TrellisQuantizer() = default;

void TrellisQuantizer::attach(j_compress_ptr cinfo, float lambda) {
    Hook& hook = *hook_;
    hook = Hook{};
    hook.pub.start_pass = startPass;
    hook.pub.forward_DCT = forwardDct;
    // The Huffman tables in place now: the standard ones, or the fixed ones
    // coded with; either way close to what the picture will be coded with.
    for (int ci = 0; ci < cinfo->num_components && ci < MAX_COMPONENTS; ++ci) {
        const jpeg_component_info& component = cinfo->comp_info[ci];
        SymbolBits bits;
        codeLengths(cinfo->dc_huff_tbl_ptrs[component.dc_tbl_no], bits.dc);
        codeLengths(cinfo->ac_huff_tbl_ptrs[component.ac_tbl_no], bits.ac);
        std::uint16_t steps[64];
        std::fill(steps, steps + 64, std::uint16_t(1));
        if (const JQUANT_TBL* table = cinfo->quant_tbl_ptrs[component.quant_tbl_no])
            std::copy(table->quantval, table->quantval + 64, steps);
        prepareTrellisTables(steps, bits, lambda, hook.tables[ci]);
    }
    cinfo->fdct = &hook.pub;
}

}  // namespace velmoran
