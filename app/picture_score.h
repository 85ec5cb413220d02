#pragma once
// The perceptual score of the main window's pictures: how close the
// decoded file looks to the pixels it was made from (0..100, see
// score/ssimulacra2.h), and the lowest quality that reaches a given score.
// The window, `velmoran-cli compress` and the batch share it.

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/picture_encoder.h"
#include "imaging/turbo_jpeg.h"
#include "jpeg/jpeg_encoder.h"
#include "score/ssimulacra2.h"

namespace velmoran {

// The score of `decoded` against the top-left `width` x `height` pixels of
// `picture` (both RGB32, `decoded` of that size). Nothing when the two cannot
// be compared (a side under 8 pixels) or `progress` stopped the work.
std::optional<double> pictureScore(const QImage& picture, int width, int height, const QImage& decoded,
                                   const score::ScoreProgress& progress = {});

// The score a file at one quality was measured at.
struct ScoreAtQuality {
    int quality = 0;
    double score = 0;
};

struct QualityForScore {
    int quality = 0;                 // the answer, 1..100
    double score = 0;                // the score of its file
    bool reached = false;            // false when even quality 100 scores less than asked
    int encodes = 0;                 // how many encodes the search made
    std::vector<std::uint8_t> file;  // the file at `quality`
};

// Searches the lowest quality whose file of the top-left `width` x `height`
// pixels of `picture` scores at least `minScore`: the file at the answer
// does, the one a quality lower does not. A guess from how scores usually
// follow quality, refined by interpolating the scores measured; `known` is a
// score already measured for these pixels (the window's preview). When even
// quality 100 falls short, the answer is 100 with `reached` false. Nothing
// when an encode or decode fails or the picture is too small to score.
std::optional<QualityForScore> qualityForScore(JpegEncoder& encoder, JpegDecoder& decoder, const QImage& picture,
                                               int width, int height, double minScore,
                                               const JpegOptions& options = {},
                                               std::optional<ScoreAtQuality> known = std::nullopt);

// Whether a score can be searched for in `settings`' format: not for PNG,
// which has no quality, nor for a lossless file, which keeps every pixel.
bool scoreSearchApplies(const OutputSettings& settings);

// The same search for any output format (`settings` with its quality left
// to the search), each file decoded back by the format's own library and
// scored on white where it is transparent. Nothing when the format has no
// quality to search (scoreSearchApplies), or as above.
std::optional<QualityForScore> qualityForScore(PictureEncoder& encoder, const QImage& picture, int width, int height,
                                               double minScore, const OutputSettings& settings,
                                               std::optional<ScoreAtQuality> known = std::nullopt);

}  // namespace velmoran
