#include "encoders/encode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmoran::encoders {

codecs::Result checkInput(const Pixels& pixels, const EncodeOptions& options) {
    using codecs::Result;
    using codecs::Status;
    if (!pixels.data) return Result::failure(Status::InvalidArgument, "no pixels");
    if (pixels.width < 1 || pixels.height < 1) return Result::failure(Status::TooSmall, "empty picture");
    if (pixels.stride != 0 && pixels.stride < std::ptrdiff_t(pixels.width) * pixels.channels())
        return Result::failure(Status::InvalidArgument, "row stride shorter than a row");
    if (options.quality < 1 || options.quality > 100)
        return Result::failure(Status::InvalidArgument, "quality must be 1..100");
    if (options.effort != 0 && (options.effort < kMinEffort || options.effort > kMaxEffort))
        return Result::failure(Status::InvalidArgument, "effort must be 1..10");
    return Result::success();
}

float webpQuality(int quality) { return float(quality); }

int webpMethod(int effort) {
    static constexpr int kMethod[] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6};
    return kMethod[std::clamp(effort, kMinEffort, kMaxEffort) - 1];
}

// libavif's own mapping of a 0..100 quality to its quantizer (from 1.0 on).
int avifQuantizer(int quality) { return ((100 - std::clamp(quality, 0, 100)) * 63 + 50) / 100; }

int avifSpeed(int effort) {
    static constexpr int kSpeed[] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 0};
    return kSpeed[std::clamp(effort, kMinEffort, kMaxEffort) - 1];
}

// cjxl's mapping of its -q quality to a distance: linear from 0.1 at 100 to
// 6.4 at 30, steeper below.
float jxlDistance(int quality) {
    const int q = std::clamp(quality, 1, 100);
    if (q >= 30) return 0.1f + float(100 - q) * 0.09f;
    return 6.4f + float(std::pow(2.5, (30 - q) / 5.0) / 6.25);
}

int jxlEffort(int effort) { return std::clamp(effort, kMinEffort, 9); }

int pngLevel(int effort) { return std::clamp(effort, kMinEffort, 9); }

}  // namespace velmoran::encoders
