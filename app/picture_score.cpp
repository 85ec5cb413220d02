#include "app/picture_score.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "app/preview_decoder.h"
#include "imaging/picture_jpeg.h"
#include "imaging/resample.h"

namespace velmoran {
namespace {

codecs::Raster rasterOf(const QImage& image, int width, int height) {
    return {reinterpret_cast<const std::uint32_t*>(image.constBits()), width, height, image.bytesPerLine() / 4};
}

// Where quality usually puts a photograph's score (libjpeg's tables, 4:2:0):
// about 30 at quality 20, 50 at 35, 70 at 70, 90 at 95.
constexpr std::array<std::pair<double, double>, 8> kUsualQuality = {{
    {-20, 5}, {10, 14}, {30, 20}, {50, 35}, {70, 70}, {80, 84}, {90, 95}, {100, 100},
}};

double usualQuality(double score) {
    if (score <= kUsualQuality.front().first) return kUsualQuality.front().second;
    for (std::size_t i = 1; i < kUsualQuality.size(); ++i) {
        const auto [s0, q0] = kUsualQuality[i - 1];
        const auto [s1, q1] = kUsualQuality[i];
        if (score <= s1) return q0 + (score - s0) * (q1 - q0) / (s1 - s0);
    }
    return 100;
}

// One file made at a quality and decoded back, for the search.
class Trial {
public:
    virtual ~Trial() = default;
    virtual bool make(int quality, QImage& decoded) = 0;  // false when encoding or decoding fails
    virtual const std::uint8_t* data() const = 0;          // the last file made
    virtual std::size_t size() const = 0;
};

class JpegTrial : public Trial {
public:
    JpegTrial(JpegEncoder& encoder, JpegDecoder& decoder, const QImage& picture, int width, int height,
              const JpegOptions& options)
        : encoder_(encoder), decoder_(decoder), picture_(picture), size_(width, height), options_(options) {}
    bool make(int quality, QImage& decoded) override {
        return EncodePictureAsJpeg(encoder_, quality, picture_, size_.width(), size_.height(), options_) &&
               decoder_.decode(encoder_.data(), encoder_.size(), size_, decoded) == JpegDecodeStatus::Ok;
    }
    const std::uint8_t* data() const override { return encoder_.data(); }
    std::size_t size() const override { return encoder_.size(); }

private:
    JpegEncoder& encoder_;
    JpegDecoder& decoder_;
    const QImage& picture_;
    QSize size_;
    const JpegOptions& options_;
};

// Any other format, decoded back by its own library as the window's preview is.
class FormatTrial : public Trial {
public:
    FormatTrial(PictureEncoder& encoder, const QImage& picture, int width, int height, const OutputSettings& settings)
        : encoder_(encoder), picture_(picture), size_(width, height), settings_(settings) {}
    bool make(int quality, QImage& decoded) override {
        settings_.quality = quality;
        if (!encoder_.encode(picture_, size_.width(), size_.height(), settings_)) return false;
        decoded = decodePreview(settings_.format, encoder_.data(), encoder_.size());
        return decoded.size() == size_;
    }
    const std::uint8_t* data() const override { return encoder_.data(); }
    std::size_t size() const override { return encoder_.size(); }

private:
    PictureEncoder& encoder_;
    const QImage& picture_;
    QSize size_;
    OutputSettings settings_;
};

class Search {
public:
    Search(Trial& trial, const QImage& picture, int width, int height, double target)
        : trial_(trial), picture_(picture), width_(width), height_(height), target_(target) {}

    void know(ScoreAtQuality s) {
        if (s.quality < 1 || s.quality > 100) return;
        scores_[s.quality] = s.score;
        narrow(s.quality);
    }

    bool run() {
        while (hi_ - lo_ > 1 && lo_ < 100)
            if (!measure(next())) return false;
        // The answer's file when no encode kept it (a known score).
        const int answer = std::min(hi_, 100);
        if (fileQuality_ != answer) return measure(answer);
        return true;
    }

    QualityForScore result() {
        QualityForScore r;
        r.quality = std::min(hi_, 100);
        r.reached = hi_ <= 100;
        r.score = scores_[r.quality];
        r.encodes = encodes_;
        r.file = std::move(file_);
        return r;
    }

private:
    bool passes(int quality) const { return scores_.at(quality) >= target_; }

    void narrow(int quality) {
        if (passes(quality))
            hi_ = std::min(hi_, quality);
        else
            lo_ = std::max(lo_, quality);
    }

    bool measure(int quality) {
        if (!trial_.make(quality, decoded_)) return false;
        ++encodes_;
        const std::optional<double> score = pictureScore(picture_, width_, height_, decoded_);
        if (!score) return false;
        scores_[quality] = *score;
        const bool passed = passes(quality);
        // Kept: the lowest passing file so far, or quality 100's.
        if ((passed && (fileQuality_ == 0 || quality < fileQuality_)) || quality == 100) {
            file_.assign(trial_.data(), trial_.data() + trial_.size());
            fileQuality_ = quality;
        }
        sameSide_ = lastPassed_ && *lastPassed_ == passed ? sameSide_ + 1 : 0;
        lastPassed_ = passed;
        narrow(quality);
        return true;
    }

    // The quality where the target score is expected, inside the open bracket.
    int next() const {
        const auto below = scores_.find(lo_), above = scores_.find(hi_);
        double q;
        if (sameSide_ >= 2 && lo_ > 0 && hi_ <= 100) {
            // Interpolation that keeps landing on one side closes in slowly.
            q = (lo_ + hi_) / 2.0;
        } else if (below != scores_.end() && above != scores_.end()) {
            const double s0 = below->second, s1 = above->second;
            q = s1 > s0 ? lo_ + (target_ - s0) * (hi_ - lo_) / (s1 - s0) : (lo_ + hi_) / 2.0;
        } else if (below != scores_.end() || above != scores_.end()) {
            // The usual curve moved through the one measured point; a second
            // step on the same side goes twice as far.
            const auto& [quality, score] = below != scores_.end() ? *below : *above;
            q = quality + (usualQuality(target_) - usualQuality(score)) * double(1 << std::min(sameSide_, 4));
        } else {
            q = usualQuality(target_);
        }
        const int guess = std::isfinite(q) ? int(std::lround(std::clamp(q, 0.0, 101.0))) : (lo_ + hi_) / 2;
        return std::clamp(guess, lo_ + 1, std::min(hi_, 101) - 1);
    }

    Trial& trial_;
    const QImage& picture_;
    int width_, height_;
    double target_;
    std::map<int, double> scores_;
    int lo_ = 0;    // the highest quality known to score too low; 0 for none yet
    int hi_ = 101;  // the lowest quality known to score enough; 101 for none yet
    int encodes_ = 0;
    int sameSide_ = 0;
    std::optional<bool> lastPassed_;
    QImage decoded_;
    std::vector<std::uint8_t> file_;
    int fileQuality_ = 0;
};

}  // namespace

std::optional<double> pictureScore(const QImage& picture, int width, int height, const QImage& decoded,
                                   const score::ScoreProgress& progress) {
    if (decoded.width() != width || decoded.height() != height) return std::nullopt;
    if (picture.width() < width || picture.height() < height) return std::nullopt;
    // Transparent pixels are compared as they show on white, as the decoded
    // files of every format are.
    auto rgb32 = [](const QImage& image) { return image.format() == QImage::Format_RGB32 ? image : opaqueRgb32(image); };
    const QImage original = rgb32(picture), distorted = rgb32(decoded);
    const score::ScoreResult result =
        score::ssimulacra2(rasterOf(original, width, height), rasterOf(distorted, width, height), progress);
    if (!result.ok()) return std::nullopt;
    return result.score;
}

std::optional<QualityForScore> qualityForScore(JpegEncoder& encoder, JpegDecoder& decoder, const QImage& picture,
                                               int width, int height, double minScore, const JpegOptions& options,
                                               std::optional<ScoreAtQuality> known) {
    JpegTrial trial(encoder, decoder, picture, width, height, options);
    Search search(trial, picture, width, height, minScore);
    if (known) search.know(*known);
    if (!search.run()) return std::nullopt;
    return search.result();
}

bool scoreSearchApplies(const OutputSettings& settings) {
    return encoders::usesQuality(settings.format) && !settings.lossless;
}

std::optional<QualityForScore> qualityForScore(PictureEncoder& encoder, const QImage& picture, int width, int height,
                                               double minScore, const OutputSettings& settings,
                                               std::optional<ScoreAtQuality> known) {
    if (!scoreSearchApplies(settings)) return std::nullopt;
    if (settings.format == encoders::Format::Jpeg) {
        JpegDecoder decoder;
        return qualityForScore(encoder.jpeg(), decoder, picture, width, height, minScore, settings.jpeg, known);
    }
    FormatTrial trial(encoder, picture, width, height, settings);
    Search search(trial, picture, width, height, minScore);
    if (known) search.know(*known);
    if (!search.run()) return std::nullopt;
    return search.result();
}

}  // namespace velmoran
