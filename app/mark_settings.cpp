#include "app/mark_settings.h"

#include <cmath>

#include "jpeg/output_marker.h"

namespace velmoran {

std::string markSettings(const SizeRequest& size, bool progressive) {
    const std::string sides = std::to_string(std::lround(size.width)) + "x" + std::to_string(std::lround(size.height));
    std::string text = size.custom ? "size=" + sides
                       : size.fit  ? "fit=" + sides
                                   : "scale=" + std::to_string(size.scaleDivisor);
    if (progressive) text += " progressive";
    return text;
}

SizeRequest sizeRequestOf(const BatchSettings& s) {
    SizeRequest size;
    size.custom = s.scaleDivisor == 0 && !s.fit;
    size.fit = s.scaleDivisor == 0 && s.fit;
    size.scaleDivisor = s.scaleDivisor;
    size.width = s.width;
    size.height = s.height;
    return size;
}

std::string batchMark(const BatchSettings& settings) {
    return outputMarker(markSettings(sizeRequestOf(settings), settings.progressive));
}

}  // namespace velmoran
