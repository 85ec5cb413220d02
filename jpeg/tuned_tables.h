#pragma once
// Quantisation tables and trellis weight for the trellis encoder. The
// standard tables, scaled by quality, step the high luma frequencies and all
// of chroma more coarsely than the eye (and the perceptual scores) asks for
// at a given look: with trellis quantisation choosing which small
// coefficients to drop, a flatter luma table and a finer chroma table reach
// the same look in fewer bytes; flattening and dropping coefficients pay
// more at low qualities than at high ones. Chosen by measurement
// (bench/run_jpeg_rd.sh, both scores), not by a model.

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace velmoran {

// Replaces the two tables jpeg_set_quality has just set for `quality`. Luma:
// a table shaped by the eye's sensitivity (Klein, Silverstein and Carney),
// scaled by quality as libjpeg scales the standard one; chroma: the
// standard's. Each step s then becomes dc * (s / dc)^e (dc: the table's DC
// step; e from 0.6 at quality 20 to 0.75 at 95), luma's scaled so that its
// steps' geometric mean stays that of the standard table treated alike,
// chroma's made 0.6 x as large; steps stay within 1..255 so that baseline
// files hold them.
void tuneQuantTables(j_compress_ptr cinfo, int quality);

// What one bit is worth in squared quantiser steps at `quality`: 0.2 at
// quality 20 down to 0.1 at 95.
float trellisLambda(int quality);

}  // namespace velmoran
