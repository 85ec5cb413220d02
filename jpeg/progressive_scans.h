#pragma once
// libjpeg-turbo decodes the scans of a progressive JPEG one bit and one
// coefficient at a time: a progressive photo takes about five times as long
// as the same coefficients stored sequentially. This decoder takes over the
// entropy decoding of well-formed progressive scans, reading whole codes and
// the correction bits of a block's non-zero coefficients at once, and leaves
// everything else (markers, tables, the inverse DCT, colour) to libjpeg.
//
// It gives up on anything it does not expect (restart markers, a code not in
// the table, a coefficient outside its band, data that ends early or stray
// bytes after a scan): the picture is then to be decoded again with libjpeg's
// own decoder, so that every file decodes to exactly libjpeg's coefficients,
// damaged ones included.

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <memory>

#include "jpeg/jpeg_coefficient_store.h"

namespace velmoran {

class ProgressiveScans {
public:
    ProgressiveScans();
    ~ProgressiveScans();
    ProgressiveScans(const ProgressiveScans&) = delete;
    ProgressiveScans& operator=(const ProgressiveScans&) = delete;

    // Takes over the scans of `cinfo` when its picture is progressive and
    // Huffman-coded. Call when libjpeg has set up its modules and before the
    // first scan (from realize_virt_arrays). Returns whether it took over.
    // This object must stay in place until the picture is finished.
    bool attach(j_decompress_ptr cinfo);

    // For the next picture: the hook that makes a coefficient store attach
    // this decoder at the right moment. Clears gaveUp().
    CoefficientStore::WhenReady attachWhenReady();

    // Whether the picture since attachWhenReady() made this decoder give up
    // (and stop libjpeg with an error): decode it again without it.
    bool gaveUp() const;

    struct Decoder;

private:
    std::unique_ptr<Decoder> decoder_;
};

}  // namespace velmoran
