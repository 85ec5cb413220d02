#pragma once
// libjpeg keeps a whole picture's DCT coefficients in memory when it computes
// Huffman tables for the picture or writes progressive scans (about 3 bytes
// per pixel at 4:2:0). It allocates that memory afresh for every picture and
// frees it at the end, and on a 20-megapixel photo touching the fresh pages
// costs more than the encoding itself. A CoefficientStore owns those arrays
// instead, so that the next picture of the same or a smaller size reuses them.

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <memory>
#include <vector>

namespace velmoran {

class CoefficientStore {
public:
    CoefficientStore();
    ~CoefficientStore();
    CoefficientStore(const CoefficientStore&) = delete;
    CoefficientStore& operator=(const CoefficientStore&) = delete;

    // Called when libjpeg has set up all its modules for a picture and asks
    // for the arrays, before it reads or writes any of the picture's data.
    struct WhenReady {
        void (*call)(j_common_ptr cinfo, void* context) = nullptr;
        void* context = nullptr;
    };

    // Routes the coefficient arrays of `cinfo` (a compressor or decompressor,
    // right after its jpeg_create_*) into this store. Uses cinfo->client_data.
    // The store must outlive the libjpeg object.
    void attach(j_common_ptr cinfo, WhenReady whenReady);
    void attach(j_common_ptr cinfo) { attach(cinfo, WhenReady()); }

    struct Array;

private:
    static jvirt_barray_ptr request(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                    JDIMENSION rowCount, JDIMENSION maxAccess);
    static void realize(j_common_ptr cinfo);
    static JBLOCKARRAY access(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION startRow, JDIMENSION rowCount,
                              boolean writable);
    static void freePool(j_common_ptr cinfo, int pool);

    std::vector<std::unique_ptr<Array>> arrays_;
    std::size_t used_ = 0;  // arrays requested by the current picture
    WhenReady whenReady_;
    void (*libjpegRealize_)(j_common_ptr) = nullptr;
    void (*libjpegFreePool_)(j_common_ptr, int) = nullptr;
};

}  // namespace velmoran
