#pragma once
// Rate-distortion optimised quantisation ("trellis quantisation"). Plain
// rounding gives each coefficient the nearest step; but a coefficient that
// rounds to 1 may cost more bits than the error of dropping it is worth, and
// a long run of zeros is cheaper than a run broken by a small value. For each
// block this chooses, among rounding, rounding toward zero and zero for every
// AC coefficient, and among all places to end the block, the choice with the
// least distortion + lambda x bits (by dynamic programming over the zigzag
// order, as the zero runs make one coefficient's cost depend on the last
// non-zero one before it). The bits are counted with the code lengths of
// the Huffman tables in place when coding starts (libjpeg's standard ones).
// The DC coefficients, coded as differences from one block to the next, are
// chosen together along each row of blocks (dc_trellis.h). Distortion is
// measured in units of each coefficient's quantiser step, so the
// quantisation table's perceptual weighting holds and lambda follows the
// quality.
//
// Sources: K. Ramchandran, M. Vetterli, "Rate-distortion optimal fast
// thresholding with complete JPEG/MPEG decoder compatibility" (IEEE Trans.
// Image Processing, 1994); M. Crouse, K. Ramchandran, "Joint thresholding and
// quantizer selection for transform image coding" (IEEE Trans. Image
// Processing, 1997).

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <cstdint>
#include <memory>

namespace velmoran {

// Code lengths of one component's symbols: DC sizes and AC run/size symbols.
struct SymbolBits {
    std::uint8_t dc[17] = {};
    std::uint8_t ac[256] = {};
};

// What the choice for one component's blocks needs, worked out once: the
// reciprocal steps, and lambda x bits of every AC symbol with its value bits,
// of sixteen zeros and of the end of block.
struct TrellisTables {
    float inverse[64] = {};  // 1 / step, natural order
    float divisorDc = 1;
    bool rounding = true;  // lambda 0: plain rounding
    float symbolCost[256] = {};
    float zrlCost = 0;
    float runCost[64 * 16] = {};  // symbolCost of (run & 15, size) and a ZRL for each 16 of the run
    float eobCost = 0;
    // runCost by size, the run reversed: reachCost[size][63 - run], padded
    // so that eight at a time may be read from any position.
    float reachCost[11][72] = {};
    float dcCost[12] = {};  // lambda x bits of a DC difference of each size, weighted
};

void prepareTrellisTables(const std::uint16_t* steps, const SymbolBits& bits, float lambda, TrellisTables& tables);

// One block's quantisation. `coefficients` are the block's DCT coefficients
// (natural order, the scale of the JPEG definition), `steps` the quantiser
// steps (natural order); `out` receives the quantised block. `lambda` weighs
// one bit against a squared error of one quantiser step; 0 gives plain
// rounding.
void trellisQuantizeBlock(const float* coefficients, const std::uint16_t* steps, const SymbolBits& bits,
                          float lambda, JCOEF* out);
void trellisQuantizeBlock(const float* coefficients, const TrellisTables& tables, JCOEF* out);

// The orthonormal 8 x 8 forward DCT of `samples` (row-major, already centred
// on zero) into `out`, natural order.
void forwardDct8x8(const float* samples, float* out);

// One bit is worth this squared error (in quantiser steps) unless told
// otherwise; the encoder passes trellisLambda(quality) (tuned_tables.h).
inline constexpr float kTrellisLambda = 0.1f;

// Takes over libjpeg's forward DCT and quantisation: the DCT in floating
// point, then trellisQuantizeBlock with the compressor's quantisation and
// Huffman tables. Call right after jpeg_start_compress; this object must stay
// in place until the picture is finished.
class TrellisQuantizer {
public:
    TrellisQuantizer();
    ~TrellisQuantizer();
    TrellisQuantizer(const TrellisQuantizer&) = delete;
    TrellisQuantizer& operator=(const TrellisQuantizer&) = delete;

    void attach(j_compress_ptr cinfo, float lambda = kTrellisLambda);

    struct Hook;

private:
    std::unique_ptr<Hook> hook_;
};

}  // namespace velmoran
