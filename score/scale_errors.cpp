#include "score/scale_errors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velmoran::score {
namespace {

constexpr int R = kBlurRadius;
// Rows scored per band; each band also converts and blurs R rows above and
// below it, which the vertical blur reads.
constexpr int kBandRows = 128;

// What is blurred for each channel: both pictures, their squares and their
// product (the local means, variances and covariance of SSIM).
enum Moment { kMu1, kMu2, kSigma11, kSigma22, kSigma12, kMoments };

// A Gaussian of sigma 1.5 over -R..R, summing to 1.
std::array<float, 2 * R + 1> gaussian() {
    std::array<double, 2 * R + 1> w{};
    double total = 0;
    for (int k = -R; k <= R; ++k) total += w[k + R] = std::exp(-k * k / (2.0 * 1.5 * 1.5));
    std::array<float, 2 * R + 1> out{};
    for (int i = 0; i <= 2 * R; ++i) out[i] = static_cast<float>(w[i] / total);
    return out;
}

// Rows of a band kept for the whole band: `count` planes of up to
// kBandRows + 2R rows of `width` floats.
class BandPlanes {
public:
    BandPlanes(int count, int width)
        : width_(width), rows_(kBandRows + 2 * R), data_(static_cast<std::size_t>(count) * rows_ * width) {}
    float* row(int plane, int i) {
        return data_.data() + (static_cast<std::size_t>(plane) * rows_ + i) * width_;
    }

private:
    int width_;
    int rows_;
    std::vector<float> data_;
};

class ScaleScorer {
public:
    ScaleScorer(const ScaleSource& original, const ScaleSource& distorted, const ScoreKernels& kernels)
        : a_(original), b_(distorted), k_(kernels), w_(original.width), h_(original.height),
          weights_(gaussian()), xyb_(6, w_), blurred_(3 * kMoments, w_),
          scratch_(static_cast<std::size_t>(w_) * (3 + 1 + kMoments) + w_ + 2 * R) {}

    bool run(ScaleErrorSums& out, const BandDone& bandDone) {
        for (int y0 = 0; y0 < h_; y0 += kBandRows) {
            const int y1 = std::min(h_, y0 + kBandRows);
            const int top = std::max(0, y0 - R);
            const int bottom = std::min(h_, y1 + R);
            for (int y = top; y < bottom; ++y) prepareRow(y, y - top);
            // A channel at a time, so that the rows the column blur reads
            // stay in the processor's cache from one row to the next.
            for (int c = 0; c < 3; ++c)
                for (int y = y0; y < y1; ++y) scoreRow(c, y, top, bottom, out);
            if (bandDone && !bandDone(y1 - y0)) return false;
        }
        return true;
    }

private:
    float* linear(int c) { return scratch_.data() + static_cast<std::size_t>(c) * w_; }
    float* product() { return linear(3); }
    float* vertical(int moment) { return linear(4 + moment); }
    float* padded() { return linear(4 + kMoments); }

    // Row y (band row i): both pictures to XYB, then each channel's moments
    // blurred along the row.
    void prepareRow(int y, int i) {
        for (int p = 0; p < 2; ++p) {
            (p == 0 ? a_ : b_).row(y, linear(0), linear(1), linear(2));
            k_.toXyb(linear(0), linear(1), linear(2), xyb_.row(3 * p, i), xyb_.row(3 * p + 1, i),
                     xyb_.row(3 * p + 2, i), w_);
        }
        const float* side = weights_.data() + R;
        for (int c = 0; c < 3; ++c) {
            const float* x1 = xyb_.row(c, i);
            const float* x2 = xyb_.row(3 + c, i);
            k_.blurRow(x1, blurred_.row(c * kMoments + kMu1, i), padded(), side, w_);
            k_.blurRow(x2, blurred_.row(c * kMoments + kMu2, i), padded(), side, w_);
            k_.multiply(x1, x1, product(), w_);
            k_.blurRow(product(), blurred_.row(c * kMoments + kSigma11, i), padded(), side, w_);
            k_.multiply(x2, x2, product(), w_);
            k_.blurRow(product(), blurred_.row(c * kMoments + kSigma22, i), padded(), side, w_);
            k_.multiply(x1, x2, product(), w_);
            k_.blurRow(product(), blurred_.row(c * kMoments + kSigma12, i), padded(), side, w_);
        }
    }

    // Row y of channel c: the moments blurred down the columns (rows outside
    // the picture count as zero), then the errors.
    void scoreRow(int c, int y, int top, int bottom, ScaleErrorSums& out) {
        const int first = std::max(top, y - R);
        const int last = std::min(bottom - 1, y + R);
        const int count = last - first + 1;
        const float* rowWeights = weights_.data() + (first - y + R);
        std::array<const float*, 2 * R + 1> rows{};
        for (int m = 0; m < kMoments; ++m) {
            for (int r = 0; r < count; ++r) rows[r] = blurred_.row(c * kMoments + m, first + r - top);
            k_.weightedSum(rows.data(), rowWeights, count, vertical(m), w_);
        }
        const ErrorRows errorRows{xyb_.row(c, y - top), xyb_.row(3 + c, y - top), vertical(kMu1),
                                  vertical(kMu2),       vertical(kSigma11),       vertical(kSigma22),
                                  vertical(kSigma12)};
        k_.addErrorSums(errorRows, w_, out.sums[c]);
    }

    const ScaleSource& a_;
    const ScaleSource& b_;
    const ScoreKernels& k_;
    int w_;
    int h_;
    std::array<float, 2 * R + 1> weights_;
    BandPlanes xyb_;      // original X, Y, B, then distorted X, Y, B
    BandPlanes blurred_;  // per channel, the moments blurred along the rows
    std::vector<float> scratch_;
};

}  // namespace

bool sumScaleErrors(const ScaleSource& original, const ScaleSource& distorted, const ScoreKernels& kernels,
                    ScaleErrorSums& out, const BandDone& bandDone) {
    ScaleScorer scorer(original, distorted, kernels);
    return scorer.run(out, bandDone);
}

}  // namespace velmoran::score
