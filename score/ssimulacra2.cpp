#include "score/ssimulacra2.h"

#include <algorithm>
#include <cmath>

#include "score/linear_picture.h"
#include "score/scale_errors.h"
#include "score/score_kernels.h"

namespace velmoran::score {
namespace {

constexpr int kScales = 6;
constexpr int kMinSide = 8;

// The published weights of the 108 norms: for each channel (X, Y, B) and
// scale (1:1 to 1:32), the means of the SSIM, ringing and blurring errors,
// then their 4-norms.
constexpr double kWeights[3][kScales][6] = {
    {
        {0.0, 0.0007376606707406586, 0.0, 0.0, 0.0007793481682867309, 0.0},
        {0.0, 0.0004371155730107379, 0.0, 1.1041726426657346, 0.00066284834129271, 0.00015231632783718752},
        {0.0, 0.0016406437456599754, 0.0, 1.8422455520539298, 11.441172603757666, 0.0},
        {0.0007989109436015163, 0.000176816438078653, 0.0, 1.8787594979546387, 10.94906990605142, 0.0},
        {0.0007289346991508072, 0.9677937080626833, 0.0, 0.00014003424285435884, 0.9981766977854967,
         0.00031949755934435053},
        {0.0004550992113792063, 0.0, 0.0, 0.0013648766163243398, 0.0, 0.0},
    },
    {
        {0.0, 0.0, 0.0, 7.466890328078848, 0.0, 17.445833984131262},
        {0.0006235601634041466, 0.0, 0.0, 6.683678146179332, 0.00037724407979611296, 1.027889937768264},
        {225.20515300849274, 0.0, 0.0, 19.213238186143016, 0.0011401524586618361, 0.001237755635509985},
        {176.39317598450694, 0.0, 0.0, 24.43300999870476, 0.28520802612117757, 0.0004485436923833408},
        {0.0, 0.0, 0.0, 34.77906344483772, 44.835625328877896, 0.0},
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
    },
    {
        {0.0, 0.0008680556573291698, 0.0, 0.0, 0.0, 0.0},
        {0.0, 0.0005313191874358747, 0.0, 0.00016533814161379112, 0.0, 0.0},
        {0.0, 0.0, 0.0, 0.0004179171803251336, 0.0017290828234722833, 0.0},
        {0.0020827005846636437, 0.0, 0.0, 8.826982764996862, 23.19243343998926, 0.0},
        {95.1080498811086, 0.9863978034400682, 0.9834382792465353, 0.0012286405048278493, 171.2667255897307,
         0.9807858872435379},
        {0.0, 0.0, 0.0, 0.0005130064588990679, 0.0, 0.00010854057858411537},
    },
};

// The order of the norms beside each scale's weights.
constexpr ErrorSum kWeightOrder[6] = {kSsim, kRinging, kBlurring, kSsim4, kRinging4, kBlurring4};

struct Norms {
    double value[kScales][3][kErrorSums] = {};  // scales not reached stay 0
};

void addNorms(const ScaleErrorSums& sums, int pixels, int scale, Norms& norms) {
    for (int c = 0; c < 3; ++c) {
        for (int s = 0; s < kErrorSums; ++s) {
            const double mean = sums.sums[c][s] / pixels;
            // Odd entries are sums of fourth powers: their norm is the 4th root.
            norms.value[scale][c][s] = (s % 2 == 1) ? std::sqrt(std::sqrt(mean)) : mean;
        }
    }
}

// The weighted norms mapped onto the 0..100 scale by the published curve.
double scoreOf(const Norms& norms) {
    double sum = 0;
    for (int c = 0; c < 3; ++c)
        for (int scale = 0; scale < kScales; ++scale)
            for (int i = 0; i < 6; ++i) sum += kWeights[c][scale][i] * std::fabs(norms.value[scale][c][kWeightOrder[i]]);
    sum *= 0.9562382616834844;
    sum = 2.326765642916932 * sum - 0.020884521182843837 * sum * sum + 6.248496625763138e-05 * sum * sum * sum;
    return sum > 0 ? 100.0 - 10.0 * std::pow(sum, 0.6276336467831387) : 100.0;
}

// Rows of all scales together, to report progress as a share of the work.
long long totalRows(int width, int height) {
    long long rows = 0;
    for (int scale = 0; scale < kScales && width >= kMinSide && height >= kMinSide; ++scale) {
        if (scale > 0) {
            width = (width + 1) / 2;
            height = (height + 1) / 2;
        }
        rows += static_cast<long long>(height) * width;
    }
    return rows;
}

}  // namespace

ScoreResult ssimulacra2(const codecs::Raster& original, const codecs::Raster& distorted, const ScoreProgress& progress) {
    if (original.width != distorted.width || original.height != distorted.height)
        return {0.0, ScoreError::SizeMismatch};
    if (original.width < kMinSide || original.height < kMinSide) return {0.0, ScoreError::TooSmall};

    const ScoreKernels& kernels = scoreKernels();
    const double total = static_cast<double>(totalRows(original.width, original.height));
    double done = 0;
    Norms norms;
    LinearPicture linear[2];
    ScaleSource a = ScaleSource::of(original), b = ScaleSource::of(distorted);
    for (int scale = 0; scale < kScales; ++scale) {
        // A side under 8 pixels ends the pyramid (the last scale may be
        // halved down to 4).
        if (a.width < kMinSide || a.height < kMinSide) break;
        if (scale > 0) {
            LinearPicture halfA = halve(a), halfB = halve(b);
            linear[0] = std::move(halfA);
            linear[1] = std::move(halfB);
            a = ScaleSource::of(linear[0]);
            b = ScaleSource::of(linear[1]);
        }
        const int width = a.width;
        BandDone bandDone;
        if (progress) {
            bandDone = [&](int rows) {
                done += static_cast<double>(rows) * width;
                return progress(std::min(1.0, done / total));
            };
        }
        ScaleErrorSums sums;
        if (!sumScaleErrors(a, b, kernels, sums, bandDone)) return {0.0, ScoreError::Stopped};
        addNorms(sums, a.width * a.height, scale, norms);
    }
    return {scoreOf(norms), ScoreError::None};
}

const char* scoreErrorText(ScoreError error) {
    switch (error) {
        case ScoreError::None: return "no error";
        case ScoreError::SizeMismatch: return "the pictures differ in size";
        case ScoreError::TooSmall: return "the pictures are smaller than 8 x 8 pixels";
        case ScoreError::Stopped: return "stopped";
    }
    return "unknown error";
}

}  // namespace velmoran::score
