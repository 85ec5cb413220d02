#pragma once
// The DC coefficients of a run of blocks, chosen together. Baseline JPEG
// codes each block's DC as its difference from the DC of the block coded
// before it, so rounding every DC on its own can make differences one step
// larger than needed. Each DC may be either of the two integers around its
// value (in quantiser steps); the choice with the least squared error +
// bits x weight over the whole run is found by a Viterbi search over the
// differences.

#include <cstdint>

namespace velmoran {

// `values`: the DC of each block in quantiser steps, in coding order;
// `previous`: the DC (in steps) of the block coded before the first;
// `cost[s]`: what a difference of size s costs (its code length and s value
// bits, times the weight), s = 0..11. Writes the chosen values to `out` and
// returns the last one.
int chooseDcRun(const float* values, int count, int previous, const float (&cost)[12], int* out);

}  // namespace velmoran
