#pragma once
// A stretched picture written in any output format: JPEG through the main
// window's JPEG engine (the same bytes as before), the others through the
// encoders of encoders/. Kept between pictures like the JPEG encoder, so its
// buffers are reused.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "encoders/format.h"
#include "encoders/pixels.h"
#include "jpeg/jpeg_encoder.h"
#include "jpeg/quality_for_size.h"

namespace velmoran {

struct OutputSettings {
    encoders::Format format = encoders::Format::Jpeg;
    int quality = 50;       // 1..100, each format's scale (see encoders/encode.h)
    bool lossless = false;  // WebP and JPEG XL
    int effort = 0;         // 1..10; 0 takes the format's default
    int threads = 1;        // for one picture (WebP, AVIF and JPEG XL use them)
    JpegOptions jpeg;       // JPEG's coding; its metadata goes into every format that holds it
};

class PictureEncoder {
public:
    // Encodes the top-left `width` x `height` pixels of `picture` (RGB32, or
    // ARGB32 whose alpha is kept where the format takes it). The bytes stay
    // valid until the next call.
    bool encode(const QImage& picture, int width, int height, const OutputSettings& settings);

    const std::uint8_t* data() const;
    std::size_t size() const;
    const std::string& error() const { return error_; }

    // The JPEG engine, for the JPEG-only search of a quality within a size.
    JpegEncoder& jpeg() { return jpeg_; }

private:
    JpegEncoder jpeg_;
    bool jpegLast_ = true;
    std::vector<std::uint8_t> bytes_;   // the last file of another format
    QImage packed_;                     // the pixels as the encoders take them (see packedPixels)
    std::string error_;
};

// The highest quality whose file has at most `maxBytes` bytes, as
// qualityForSize gives it for JPEG. Other formats are searched by halving
// (the size grows with the quality); PNG, which has no quality, gives 100
// when its one file fits and 0 when it does not.
std::optional<QualityForSize> qualityWithinSize(PictureEncoder& encoder, const QImage& picture, int width,
                                                int height, std::size_t maxBytes, const OutputSettings& settings);

// The pixels an encoder of encoders/ takes for `picture`'s top-left
// `width` x `height`: with alpha when the picture has it and `keepAlpha`,
// else opaque (alpha flattened on white); on little-endian machines in
// Qt's own 32-bit layout (B, G, R, A), viewed without a copy when the picture
// is already RGB32 (or ARGB32 with alpha kept), elsewhere RGB or RGBA.
// `packed` holds them.
encoders::Pixels packedPixels(const QImage& picture, int width, int height, bool keepAlpha, QImage& packed);

encoders::Metadata metadataOf(const JpegMetadata& markers);

}  // namespace velmoran
