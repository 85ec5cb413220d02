#pragma once
// The row kernels the score spends its time in, in a plain and an AVX2 build;
// scoreKernels() gives the best one the processor runs.

namespace velmoran::score {

// The Gaussian blur's reach on each side (sigma 1.5).
constexpr int kBlurRadius = 5;

// One row of a channel at one scale: both pictures and their blurred moments.
struct ErrorRows {
    const float* original;
    const float* distorted;
    const float* mu1;      // blurred original
    const float* mu2;      // blurred distorted
    const float* sigma11;  // blurred original squared
    const float* sigma22;  // blurred distorted squared
    const float* sigma12;  // blurred product
};

// Per channel and scale: the SSIM error, the ringing and the blurring maps,
// each summed as is and to the fourth power.
enum ErrorSum { kSsim, kSsim4, kRinging, kRinging4, kBlurring, kBlurring4, kErrorSums };

struct ScoreKernels {
    // Linear RGB to XYB moved to positive ranges.
    void (*toXyb)(const float* r, const float* g, const float* b, float* x, float* y, float* bl, int n);
    void (*multiply)(const float* a, const float* b, float* out, int n);
    // Horizontal blur of n values, zero beyond the ends; `weights` are the
    // kernel's centre and one side (kBlurRadius + 1), `padded` is scratch of
    // n + 2 * kBlurRadius floats.
    void (*blurRow)(const float* in, float* out, float* padded, const float* weights, int n);
    // out = sum of weights[i] * rows[i] over `count` rows.
    void (*weightedSum)(const float* const* rows, const float* weights, int count, float* out, int n);
    // Adds one row's errors to sums[kErrorSums].
    void (*addErrorSums)(const ErrorRows& rows, int n, double* sums);
};

const ScoreKernels& scoreKernels();

// The builds scoreKernels() chooses from (tests compare them).
const ScoreKernels& plainScoreKernels();
const ScoreKernels* avx2ScoreKernels();  // null when the processor lacks AVX2 or FMA

}  // namespace velmoran::score
