#pragma once
// What every encoder of this folder takes: 8-bit RGB or RGBA pixels (alpha
// straight, not premultiplied), or the same in B, G, R order with a fourth
// byte, top row first, and the options of one write.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmoran::encoders {

struct Pixels {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;  // bytes from one row to the next; 0 means tightly packed
    bool alpha = false;         // RGBA (4 bytes a pixel) instead of RGB (3)
    // B, G, R and a fourth byte (alpha, or unused without `alpha`): 32-bit
    // 0xAARRGGBB pixels as they lie in memory on a little-endian machine
    // (Qt's RGB32 and ARGB32), taken without a copy where the library can.
    bool bgra = false;

    int channels() const { return alpha || bgra ? 4 : 3; }
    std::ptrdiff_t rowBytes() const { return stride ? stride : std::ptrdiff_t(width) * channels(); }
    const std::uint8_t* row(int y) const { return data + y * rowBytes(); }
};

// `pixels` in R, G, B[, A] order: themselves, or tightly packed into `copy`
// when they come in B, G, R order (for libraries that take no other).
Pixels inRgbOrder(const Pixels& pixels, std::vector<std::uint8_t>& copy);

// Metadata carried into the file where the format holds it.
struct Metadata {
    std::vector<std::uint8_t> exif;  // the TIFF structure (what follows "Exif\0\0" in a JPEG); empty for none
    std::vector<std::uint8_t> icc;   // an ICC profile describing the pixels; empty for none (sRGB)
    // The program that wrote the file, with its settings ("Velmoran size=800x600"):
    // WebP's XMP chunk, AVIF's XMP item and JPEG XL's xml box as
    // xmp:CreatorTool, PNG's tEXt "Software". Empty for none.
    std::string software;
};

inline constexpr int kMinEffort = 1;
inline constexpr int kMaxEffort = 10;

struct EncodeOptions {
    int quality = 75;       // 1..100, mapped to each format's own scale
    bool lossless = false;  // WebP, JPEG XL (PNG always is)
    int effort = 0;         // 1 (fastest) .. 10 (smallest); 0 takes the format's default
    int threads = 1;        // threads the library may use for this one picture
    Metadata metadata;
};

}  // namespace velmoran::encoders
