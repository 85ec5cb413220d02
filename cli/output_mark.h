#pragma once
// The mark velmoran-cli leaves in the JPEG, WebP, AVIF, JPEG XL and PNG files it writes, and
// its settings text, the same from compress and batch for the same settings: "size=800x600", "scale=5", "fit=640x480 progressive". The quality
// is not in it (the quantisation tables tell it): a file found by --max-size
// is then byte for byte the file --quality gives at the quality found.

#include <string>

#include "platform/new_picture.h"

namespace velmoran::cli {

std::string markSettings(const SizeRequest& size, bool progressive);

// True when the file at `path` carries the mark: a JPEG's comment segment
// (jpeg/output_marker.h), a PNG's tEXt "Software", or the XMP
// xmp:CreatorTool of a WebP file, an AVIF file (read by libavif) or a JPEG XL
// container, starting "Velmoran ". Reads the chunk headers and the chunks
// that may hold it, not the picture's data.
bool carriesMark(const std::string& path);

}  // namespace velmoran::cli
