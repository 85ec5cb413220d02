#pragma once
// Huffman tables computed for the picture need a first pass that counts the
// symbols every block will be coded with. libjpeg counts them one coefficient
// at a time, which costs more than the DCT and the coding together. This pass
// finds a block's non-zero coefficients at once and visits only those, then
// gives libjpeg's own table builder the same counts, so the tables are
// exactly what libjpeg would make. Where one table for luma and chroma takes
// fewer bytes than two, the components share it.

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jpegint.h>

namespace velmoran {

class HuffmanStatistics {
public:
    // Takes over the counting pass that jpeg_start_compress has just begun.
    // Only for a sequential, Huffman-coded picture with optimize_coding set and
    // no restart interval; returns false (and changes nothing) otherwise.
    // This object must stay in place until the picture is finished. Without
    // `shareTables` every component keeps its own table, as libjpeg does.
    bool attach(j_compress_ptr cinfo, bool shareTables = true);

    // The counting pass as libjpeg calls it; `pub` comes first so that
    // cinfo->entropy leads back to it.
    struct Pass {
        jpeg_entropy_encoder pub;
        jpeg_entropy_encoder* libjpeg = nullptr;  // libjpeg's coder, put back for the output pass
        bool shareTables = true;
        int lastDc[MAX_COMPS_IN_SCAN] = {};
        long dc[NUM_HUFF_TBLS][257] = {};
        long ac[NUM_HUFF_TBLS][257] = {};
        long acOdd[NUM_HUFF_TBLS][257] = {};  // every second AC symbol, so that no count waits on the last one
    };

private:
    Pass pass_{};
};

}  // namespace velmoran
