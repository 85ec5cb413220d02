#pragma once
// SSIMULACRA 2: how close a picture looks to its original, 100 for the same
// pixels, about 90 when no difference shows at 1:1, 70 for high quality, 50
// for medium; very damaged pictures go below 0.
//
// Both pictures are sRGB, 0xRRGGBB (alpha ignored), of the same size and at
// least 8 x 8 pixels. The work goes through the picture in bands of rows, so
// memory stays small beside the pictures (a quarter-size linear copy of each
// for the coarser scales) and a caller can follow or stop it.

#include <functional>

#include "codecs/raster.h"

namespace velmoran::score {

enum class ScoreError {
    None,
    SizeMismatch,  // the two pictures differ in size
    TooSmall,      // a side under 8 pixels
    Stopped,       // the progress callback asked to stop
};

struct ScoreResult {
    double score = 0.0;
    ScoreError error = ScoreError::None;

    bool ok() const { return error == ScoreError::None; }
};

// Called after each band with the share of the work done (0..1]; returning
// false stops the computation (the result is then ScoreError::Stopped).
using ScoreProgress = std::function<bool(double done)>;

ScoreResult ssimulacra2(const codecs::Raster& original, const codecs::Raster& distorted,
                        const ScoreProgress& progress = {});

// One English line for an error, for messages and tests.
const char* scoreErrorText(ScoreError error);

}  // namespace velmoran::score
