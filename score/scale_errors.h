#pragma once
// One scale of the score: both pictures in XYB, blurred, and the SSIM,
// ringing and blurring errors summed per channel, a band of rows at a time.

#include <functional>

#include "score/linear_picture.h"
#include "score/score_kernels.h"

namespace velmoran::score {

// The error sums of one scale, per channel (X, Y, B), as ErrorSum indexes.
struct ScaleErrorSums {
    double sums[3][kErrorSums] = {};
};

// Called after each band with the rows it finished; false stops the work.
using BandDone = std::function<bool(int rows)>;

// Adds up the errors of `distorted` against `original` (same size). False
// when `bandDone` asked to stop.
bool sumScaleErrors(const ScaleSource& original, const ScaleSource& distorted, const ScoreKernels& kernels,
                    ScaleErrorSums& out, const BandDone& bandDone = {});

}  // namespace velmoran::score
