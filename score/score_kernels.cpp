#include "score/score_kernels.h"

namespace velmoran::score {
namespace plain {
extern const ScoreKernels kKernels;
}
namespace avx2 {
extern const ScoreKernels kKernels;
}

const ScoreKernels& plainScoreKernels() { return plain::kKernels; }

const ScoreKernels* avx2ScoreKernels() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has ? &avx2::kKernels : nullptr;
}

const ScoreKernels& scoreKernels() {
    static const ScoreKernels& chosen = avx2ScoreKernels() ? *avx2ScoreKernels() : plainScoreKernels();
    return chosen;
}

}  // namespace velmoran::score
