#include "cli/output_mark.h"

#include <cmath>

namespace velmoran::cli {

std::string markSettings(const SizeRequest& size, bool progressive) {
    const std::string sides = std::to_string(std::lround(size.width)) + "x" + std::to_string(std::lround(size.height));
    std::string text = size.custom ? "size=" + sides
                       : size.fit  ? "fit=" + sides
                                   : "scale=" + std::to_string(size.scaleDivisor);
    if (progressive) text += " progressive";
    return text;
}

}  // namespace velmoran::cli
