#pragma once
// Scan scripts for progressive JPEG files. With Huffman tables computed for
// each scan, how the coefficients are split into scans changes the file's
// size by a few per cent, and which split is smallest depends on the
// picture: the coders try these and keep the smallest.

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <vector>

namespace velmoran {

struct ScanScript {
    std::vector<jpeg_scan_info> scans;
};

// The scripts to try for a picture of `components` components (1: grey,
// 3: YCbCr); none for other counts. libjpeg's own script
// (jpeg_simple_progression) is not among them.
std::vector<ScanScript> progressiveScripts(int components);

// One script for encoders that try none: every DC coefficient, the luma AC
// coefficients 1-2 and 3-63, each chroma component's AC coefficients. On
// trellis-quantised photographs it was within 0.5 % of the smallest of the
// scripts above and libjpeg's on average (libjpeg's own: 4.5 % larger).
// From quality 88 up, the lowest bits of the AC coefficients follow in
// scans of their own. Every script codes the DC coefficients in one scan of
// every component at full precision.
ScanScript fixedProgressiveScript(int components, int quality);

}  // namespace velmoran
