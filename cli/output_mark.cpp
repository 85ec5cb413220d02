#include "cli/output_mark.h"

#include <cmath>

namespace velmoran::cli {

std::string markSettings(const SizeRequest& size, int quality, std::size_t maxBytes, bool progressive) {
    std::string text = maxBytes ? "max-size=" + std::to_string(maxBytes) : "q=" + std::to_string(quality);
    const std::string sides = std::to_string(std::lround(size.width)) + "x" + std::to_string(std::lround(size.height));
    if (size.custom)
        text += " size=" + sides;
    else if (size.fit)
        text += " fit=" + sides;
    else
        text += " scale=" + std::to_string(size.scaleDivisor);
    if (progressive) text += " progressive";
    return text;
}

}  // namespace velmoran::cli
