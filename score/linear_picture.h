#pragma once
// The pictures the score compares, as linear-light RGB rows: at full size
// straight from the sRGB raster, at each coarser scale from a linear copy
// halved in both directions.

#include <vector>

#include "codecs/raster.h"

namespace velmoran::score {

struct LinearPicture {
    int width = 0;
    int height = 0;
    std::vector<float> r, g, b;  // width * height each, top row first
};

// Where one scale's rows come from: the raster (full size) or a linear copy.
struct ScaleSource {
    const codecs::Raster* raster = nullptr;
    const LinearPicture* linear = nullptr;
    int width = 0;
    int height = 0;

    static ScaleSource of(const codecs::Raster& raster);
    static ScaleSource of(const LinearPicture& linear);

    // Row y in linear light, 0..1, into r, g and b (width values each).
    void row(int y, float* r, float* g, float* b) const;
};

// The picture at half the width and height (rounded up): each pixel the
// mean of a 2 x 2 square in linear light, the last row and column repeated
// where the sides are odd.
LinearPicture halve(const ScaleSource& source);

}  // namespace velmoran::score
