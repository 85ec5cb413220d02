#pragma once
// Writers report how far they are, as a percentage 0..100, at fixed points.

#include <functional>

namespace velmoran::codecs {

using ProgressFn = std::function<void(int percent)>;

inline void report(const ProgressFn& fn, int percent) {
    if (fn) fn(percent);
}

}  // namespace velmoran::codecs
