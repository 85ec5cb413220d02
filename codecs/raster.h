#pragma once
// A plain pixel raster as a picture box hands it over: width x height pixels,
// 0xRRGGBB (the top byte is ignored), top row first.

#include <cstddef>
#include <cstdint>

namespace velmoran::codecs {

struct Raster {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;  // pixels per row; 0 means `width`

    std::ptrdiff_t rowPitch() const { return stride ? stride : width; }
    const std::uint32_t* row(int y) const { return pixels + y * rowPitch(); }
};

}  // namespace velmoran::codecs
