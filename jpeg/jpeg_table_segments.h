#pragma once
// libjpeg writes each quantisation table and each Huffman table in a marker
// segment of its own. One DQT segment may hold every quantisation table and
// one DHT segment every Huffman table; every decoder reads them alike, and a
// file saves four bytes for each table after the first.

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace velmoran {

// Takes over writing the frame and scan headers of the picture that
// jpeg_start_compress has just begun. Only for a sequential, Huffman-coded
// picture of one scan without restart markers; returns false (and changes
// nothing) otherwise.
bool writeTablesInOneSegment(j_compress_ptr cinfo);

}  // namespace velmoran
