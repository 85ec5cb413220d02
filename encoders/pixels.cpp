#include "encoders/pixels.h"

namespace velmoran::encoders {

Pixels inRgbOrder(const Pixels& pixels, std::vector<std::uint8_t>& copy) {
    if (!pixels.bgra) return pixels;
    const int out = pixels.alpha ? 4 : 3;
    copy.resize(std::size_t(pixels.width) * std::size_t(pixels.height) * std::size_t(out));
    std::uint8_t* to = copy.data();
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* from = pixels.row(y);
        for (int x = 0; x < pixels.width; ++x, from += 4, to += out) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            if (out == 4) to[3] = from[3];
        }
    }
    return Pixels{copy.data(), pixels.width, pixels.height, 0, pixels.alpha};
}

}  // namespace velmoran::encoders
