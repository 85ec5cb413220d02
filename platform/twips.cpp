#include "platform/twips.h"

#include <cmath>

namespace velmoran {

QRect twipsRectToPixels(double left, double top, double width, double height) {
    auto px = [](double t) { return static_cast<int>(std::nearbyint(twipsToPixels(t))); };
    return QRect(px(left), px(top), px(width), px(height));
}

}  // namespace velmoran
