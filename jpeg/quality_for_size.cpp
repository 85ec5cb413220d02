#include "jpeg/quality_for_size.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <string>


namespace velmoran {
namespace {

// libjpeg scales its quantisation tables by this percentage for a quality.
double tableScale(double quality) { return quality < 50 ? 5000.0 / quality : 200.0 - 2.0 * quality; }

// The model's axis: the logarithm of the file size falls about linearly in
// the logarithm of the table scale (+5: tables of scale 0 to 5 are mostly
// 1s, so near quality 100 the size grows more slowly than the scale falls).
constexpr double kScaleOffset = 5.0;
double axis(double quality) { return std::log(tableScale(quality) + kScaleOffset); }

double qualityAt(double x) {
    const double scale = std::exp(x) - kScaleOffset;
    if (scale <= 0) return 100;
    return scale >= 100 ? 5000.0 / scale : (200.0 - scale) / 2.0;
}

// Measured on photographs: d log(size) / d axis is about -0.75 over most
// qualities, and a photograph at quality 75 takes about 0.6 bits a pixel.
constexpr double kSlope = -0.75;
constexpr double kPriorQuality = 75;
constexpr double kPriorBitsPerPixel = 0.6;

class Search {
public:
    Search(JpegEncoder& encoder, const JpegPixels& pixels, std::size_t maxBytes, const JpegOptions& options)
        : encoder_(encoder), pixels_(pixels), max_(maxBytes), options_(options) {}

    void know(SizeAtQuality s) {
        if (s.quality < 1 || s.quality > 100) return;
        sizes_[s.quality] = s.bytes;
        narrow(s.quality);
    }

    bool run() {
        while (hi_ - lo_ > 1)
            if (!measure(next())) return false;
        return true;
    }

    QualityForSize result() {
        QualityForSize r;
        r.encodes = encodes_;
        r.quality = lo_;
        r.bytes = sizes_[std::max(lo_, 1)];
        if (lo_ > 0 && fileQuality_ == lo_) r.file = std::move(file_);
        return r;
    }

private:
    bool fits(int quality) const { return sizes_.at(quality) <= max_; }

    void narrow(int quality) {
        if (fits(quality))
            lo_ = std::max(lo_, quality);
        else
            hi_ = std::min(hi_, quality);
    }

    bool measure(int quality) {
        if (!encoder_.encode(pixels_, quality, options_)) return false;
        ++encodes_;
        sizes_[quality] = encoder_.size();
        if (encoder_.size() <= max_ && quality > fileQuality_) {
            file_.assign(encoder_.data(), encoder_.data() + encoder_.size());
            fileQuality_ = quality;
        }
        const bool lowMoved = fits(quality);
        sameSide_ = lastLow_ && *lastLow_ == lowMoved ? sameSide_ + 1 : 0;
        lastLow_ = lowMoved;
        narrow(quality);
        return true;
    }

    // The quality where the model puts the limit, within the open bracket.
    int next() const {
        // An interpolation that keeps landing on one side closes in slowly:
        // the limit then lies just past the end that keeps moving, so after
        // two such steps the next try is two qualities past that end.
        if (sameSide_ >= 2 && lo_ > 0 && hi_ <= 100) return std::clamp(*lastLow_ ? lo_ + 2 : hi_ - 2, lo_ + 1, hi_ - 1);
        const double target = std::log(double(max_));
        double x;
        const auto below = sizes_.find(lo_), above = sizes_.find(hi_);
        if (below != sizes_.end() && above != sizes_.end()) {
            // Between the two measured ends of the bracket.
            const double x0 = axis(lo_), y0 = std::log(double(below->second));
            const double x1 = axis(hi_), y1 = std::log(double(above->second));
            x = y1 == y0 ? (x0 + x1) / 2 : x0 + (target - y0) * (x1 - x0) / (y1 - y0);
        } else if (below != sizes_.end() || above != sizes_.end()) {
            // From the one measured end with the usual slope, each step on the
            // same side twice as far as the model says, so that a picture far
            // from the model is bracketed in a few steps.
            const auto& [q, bytes] = below != sizes_.end() ? *below : *above;
            x = axis(q) + (target - std::log(double(bytes))) / kSlope * double(1 << std::min(sameSide_, 4));
        } else {
            const double priorBytes = kPriorBitsPerPixel / 8 * double(pixels_.width) * double(pixels_.height);
            x = axis(kPriorQuality) + (target - std::log(priorBytes)) / kSlope;
        }
        const double q = qualityAt(x);
        const int guess = std::isfinite(q) ? int(std::lround(std::clamp(q, 0.0, 101.0))) : (lo_ + hi_) / 2;
        return std::clamp(guess, lo_ + 1, hi_ - 1);
    }

    JpegEncoder& encoder_;
    const JpegPixels& pixels_;
    std::size_t max_;
    const JpegOptions& options_;
    std::map<int, std::size_t> sizes_;
    int lo_ = 0;    // the highest quality known to fit; 0 for none yet
    int hi_ = 101;  // the lowest quality known not to fit; 101 for none yet
    int encodes_ = 0;
    int sameSide_ = 0;
    std::optional<bool> lastLow_;
    std::vector<std::uint8_t> file_;
    int fileQuality_ = 0;
};

}  // namespace

std::optional<QualityForSize> qualityForSize(JpegEncoder& encoder, const JpegPixels& pixels, std::size_t maxBytes,
                                             const JpegOptions& options, std::optional<SizeAtQuality> known) {
    Search search(encoder, pixels, maxBytes, options);
    if (known) search.know(*known);
    if (!search.run()) return std::nullopt;
    return search.result();
}

std::optional<std::size_t> parseByteSize(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::size_t unit = 1;
    std::string digits = text;
    switch (text.back()) {
    case 'k': case 'K': unit = 1024; digits.pop_back(); break;
    case 'm': case 'M': unit = 1024 * 1024; digits.pop_back(); break;
    default: break;
    }
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() || value == 0 ||
        value > std::numeric_limits<std::size_t>::max() / unit)
        return std::nullopt;
    return value * unit;
}

}  // namespace velmoran
