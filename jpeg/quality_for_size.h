#pragma once
// Compression to a file size: the highest JPEG quality 1..100 whose file of a
// picture, at its current size and coding, has at most a given number of
// bytes. The main window, `velmoran-cli compress` and the batch share it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jpeg/jpeg_encoder.h"

namespace velmoran {

// The file size the saver gave for one quality.
struct SizeAtQuality {
    int quality = 0;
    std::size_t bytes = 0;
};

struct QualityForSize {
    int quality = 0;            // the answer; 0 when even quality 1 gives too large a file
    std::size_t bytes = 0;      // the file's size at `quality` (at quality 1 when none fits)
    int encodes = 0;            // how many encodes the search made
    std::vector<std::uint8_t> file;  // the file at `quality` when the search encoded it (empty otherwise)
};

// Searches the highest quality whose file of `pixels` has at most `maxBytes` bytes: the file at the
// answer fits and the one at the next higher quality does not. A guess from
// a model of how size follows quality, refined by the sizes each encode
// gives; `known` is a size already measured for these pixels (the window's
// preview), used instead of the first encode. Nothing when an encode fails.
std::optional<QualityForSize> qualityForSize(JpegEncoder& encoder, const JpegPixels& pixels, std::size_t maxBytes, const JpegOptions& options = {},
                                             std::optional<SizeAtQuality> known = std::nullopt);

// "200K", "2M", "150000": bytes (K = 1024, M = 1024 * 1024, either case);
// nothing for anything else or for 0.
std::optional<std::size_t> parseByteSize(const std::string& text);

}  // namespace velmoran
