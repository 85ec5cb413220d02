#pragma once
// Lossless repacking of a JPEG file: its quantised coefficients are read and
// coded again with Huffman tables computed for them (and in progressive scans
// if asked), so the file decodes to exactly the same pixels in fewer bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmoran {

struct RepackOptions {
    bool progressive = false;    // progressive scans: the smallest of a few scan scripts
    bool stripMetadata = false;  // drop APPn and COM markers (the JFIF and Adobe headers stay as needed)
};

struct Repacked {
    bool ok = false;
    std::string error;               // why the file could not be repacked
    std::vector<std::uint8_t> bytes; // the repacked file, when ok
};

// The file `data` repacked. Fails on a file libjpeg cannot read whole
// (damaged or truncated data, not a JPEG file).
Repacked repackJpeg(const std::uint8_t* data, std::size_t size, const RepackOptions& options);

}  // namespace velmoran
