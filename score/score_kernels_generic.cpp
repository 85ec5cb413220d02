// The row kernels for any x86-64 processor.
#define SCORE_KERNELS_NS plain
#include "score/score_kernels.inc"
