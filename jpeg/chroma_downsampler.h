#pragma once
// Chroma halved both ways for files whose every byte counts. libjpeg
// averages each 2 x 2 square, and the decoder spreads each chroma sample
// over its neighbours again (its "fancy" upsampling): the two blur colour
// edges twice. This filter reaches one sample further each way with a small
// negative weight, so that the decoder's spreading gives back sharper colour
// edges at about the same bytes.

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace velmoran {

// Call before jpeg_start_compress: has libjpeg keep a row above and below
// each row group for the filter.
void askForChromaContext(j_compress_ptr cinfo);

// Call right after jpeg_start_compress: takes over libjpeg's downsampling
// (luma copied as it is, chroma halved by the filter; components halved
// otherwise are averaged over their square), when libjpeg keeps the rows of
// context; otherwise leaves its downsampling in place.
void attachChromaDownsampler(j_compress_ptr cinfo);

}  // namespace velmoran
