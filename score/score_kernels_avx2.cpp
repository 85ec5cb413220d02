// The row kernels built for AVX2 with FMA (chosen at run time).
#define SCORE_KERNELS_NS avx2
#include "score/score_kernels.inc"
