#pragma once
// A plain pixel raster as a picture box hands it over: width x height pixels,
// 0xRRGGBB (the top byte is ignored), top row first. Its rows are either in
// memory (`pixels`) or made on demand by a RowSource, for pictures too large
// to hold whole (a zoomed picture rendered a band at a time).

#include <cstddef>
#include <cstdint>

namespace velmoran::codecs {

// Makes the rows of a picture as a writer asks for them. Writers ask row by
// row, top to bottom or bottom to top, and use one row before asking for the
// next.
class RowSource {
public:
    virtual ~RowSource() = default;
    // Row y (0 = top), `width` pixels; valid until the next call. Throws
    // std::bad_alloc when the row cannot be made, which the writers report
    // as OutOfMemory.
    virtual const std::uint32_t* row(int y) = 0;
};

struct Raster {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;     // pixels per row; 0 means `width`
    RowSource* source = nullptr;   // when set, the rows come from it and `pixels` is not read

    std::ptrdiff_t rowPitch() const { return stride ? stride : width; }
    const std::uint32_t* row(int y) const { return source ? source->row(y) : pixels + y * rowPitch(); }
    bool hasPixels() const { return pixels != nullptr || source != nullptr; }
};

}  // namespace velmoran::codecs
