#pragma once
// Quantisation tables for the trellis encoder. The standard tables, scaled
// by quality, step the high luma frequencies and all of chroma more coarsely
// than the eye (and the perceptual scores) asks for at a given look: with
// trellis quantisation choosing which small coefficients to drop, a flatter
// luma table and a finer chroma table reach the same look in fewer bytes.
// Chosen by measurement (bench/run_jpeg_rd.sh), not by a model.

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace velmoran {

// Reshapes the two tables jpeg_set_quality has just set: each step s
// becomes dc * (s / dc)^0.8 (dc: the table's DC step), chroma's then 0.6 x
// as large; steps stay within 1..255 so that baseline files hold them.
void tuneQuantTables(j_compress_ptr cinfo);

}  // namespace velmoran
