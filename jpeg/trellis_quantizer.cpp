#include "jpeg/trellis_quantizer.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <jpegint.h>

#include "jpeg/jpeg_block_mask.h"

namespace velmoran {

struct TrellisQuantizer::Hook {
    jpeg_forward_dct pub;  // first, so that cinfo->fdct leads back here
    float lambda = 0;
    std::uint16_t steps[NUM_QUANT_TBLS][64] = {};
    SymbolBits bits[MAX_COMPONENTS];
};

namespace {

using jpeg_block::kNatural;

constexpr int kMaxAcBits = 10;  // of an AC coefficient of 8-bit samples

// Row u holds C(u)/2 cos((2x+1)u pi/16), C(0) = 1/sqrt(2): the DCT as the
// JPEG standard defines it is M X M^T.
struct DctMatrix {
    float m[8][8];
    DctMatrix() {
        const double pi = std::acos(-1.0);
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                m[u][x] = float((u == 0 ? std::sqrt(0.5) : 1.0) / 2 * std::cos((2 * x + 1) * u * pi / 16));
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
    const TrellisQuantizer::Hook& hook = hookOf(cinfo);
    const std::uint16_t* steps = hook.steps[component->quant_tbl_no];
    const SymbolBits& bits = hook.bits[component->component_index];
    float block[64], coefficients[64];
    for (JDIMENSION b = 0; b < count; ++b) {
        for (int y = 0; y < 8; ++y) {
            const JSAMPLE* row = samples[startRow + JDIMENSION(y)] + startCol + 8 * b;
            for (int x = 0; x < 8; ++x) block[8 * y + x] = float(int(row[x]) - CENTERJSAMPLE);
        }
        forwardDct8x8(block, coefficients);
        trellisQuantizeBlock(coefficients, steps, bits, hook.lambda, blocks[b]);
    }
}

}  // namespace

void forwardDct8x8(const float* samples, float* out) {
    // Columns: T = M X, then rows: out = T M^T, each as rows of 8 that the
    // compiler can keep in vector registers.
    float t[64];
    for (int u = 0; u < 8; ++u) {
        float row[8] = {};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) row[x] += kDct.m[u][y] * samples[8 * y + x];
        std::copy(row, row + 8, t + 8 * u);
    }
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            float sum = 0;
            for (int x = 0; x < 8; ++x) sum += t[8 * u + x] * kDct.m[v][x];
            out[8 * u + v] = sum;
        }
}

void trellisQuantizeBlock(const float* coefficients, const std::uint16_t* steps, const SymbolBits& bits,
                          float lambda, JCOEF* out) {
    // DC: rounded; it is coded as a difference from the block before, which
    // this block-by-block choice cannot see.
    out[0] = JCOEF(std::lround(coefficients[0] / float(steps[0])));
    float inverse[64];
    for (int n = 0; n < 64; ++n) inverse[n] = 1.0f / float(steps[n]);
    // In zigzag order: the magnitude in steps, its sign, the distortion of
    // coding zero and (summed) of coding zeros up to k.
    float magnitude[64], zeroCost[64];
    bool negative[64];
    int candidate[64];  // the rounded magnitude; rounding toward zero is one less
    int positions[64];  // the coefficients that may be coded non-zero
    int count = 0;
    zeroCost[0] = 0;
    for (int k = 1; k < 64; ++k) {
        const float c = coefficients[kNatural[k]] * inverse[kNatural[k]];
        negative[k] = c < 0;
        magnitude[k] = std::fabs(c);
        candidate[k] = int(magnitude[k] + 0.5f);
        zeroCost[k] = zeroCost[k - 1] + magnitude[k] * magnitude[k];
        out[kNatural[k]] = 0;
        if (candidate[k] > 0) positions[count++] = k;
    }
    if (count == 0) return;
    if (lambda <= 0) {
        for (int i = 0; i < count; ++i) {
            const int k = positions[i];
            out[kNatural[k]] = JCOEF(negative[k] ? -candidate[k] : candidate[k]);
        }
        return;
    }

    // best[i]: least cost of coding up to positions[i] with it non-zero (and
    // its chosen value and the position coded non-zero before it); index
    // `count` stands for the DC coefficient, where every block starts.
    float best[65];
    int value[65], previous[65];
    const float zrl = lambda * bits.ac[0xF0];
    best[count] = 0;
    for (int i = 0; i < count; ++i) {
        const int k = positions[i];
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
                for (int j = -1; j < i; ++j) {
                    const int at = j < 0 ? 0 : positions[j];
                    const int run = k - at - 1;
                    const float cost = (j < 0 ? best[count] : best[j]) - zeroCost[at] + zrl * float(run >> 4) +
                                       lambda * bits.ac[((run & 15) << 4) | size];
                    if (cost < reach) {
                        reach = cost;
                        from = j < 0 ? count : j;
                    }
                }
            }
            const float error = magnitude[k] - float(v);
            const float cost = reach + zeroCost[k - 1] + error * error + lambda * float(size);
            if (cost < best[i]) {
                best[i] = cost;
                value[i] = v;
                previous[i] = from;
            }
        }
    }
    // Where the block ends: after the last non-zero, zeros cost their
    // distortion and the end-of-block code (none after the 63rd).
    int last = count;
    float leastCost = zeroCost[63] + lambda * bits.ac[0x00];
    for (int i = 0; i < count; ++i) {
        const int k = positions[i];
        const float cost = best[i] + (zeroCost[63] - zeroCost[k]) + (k < 63 ? lambda * bits.ac[0x00] : 0.0f);
        if (cost < leastCost) {
            leastCost = cost;
            last = i;
        }
    }
    for (int i = last; i != count; i = previous[i]) {
        const int k = positions[i];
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
    hook.lambda = lambda;
    for (int t = 0; t < NUM_QUANT_TBLS; ++t)
        if (const JQUANT_TBL* table = cinfo->quant_tbl_ptrs[t])
            std::copy(table->quantval, table->quantval + 64, hook.steps[t]);
    // The tables in place now: the standard ones, or the fixed ones coded
    // with; either way close to what the picture will be coded with.
    for (int ci = 0; ci < cinfo->num_components && ci < MAX_COMPONENTS; ++ci) {
        const jpeg_component_info& component = cinfo->comp_info[ci];
        codeLengths(cinfo->dc_huff_tbl_ptrs[component.dc_tbl_no], hook.bits[ci].dc);
        codeLengths(cinfo->ac_huff_tbl_ptrs[component.ac_tbl_no], hook.bits[ci].ac);
    }
    cinfo->fdct = &hook.pub;
}

}  // namespace velmoran
