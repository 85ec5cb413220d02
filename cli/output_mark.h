#pragma once
// The mark Velmoran leaves in the JPEG, WebP, AVIF, JPEG XL and PNG files it
// writes (its settings text: app/mark_settings.h), found again.

#include <string>

namespace velmoran::cli {

// True when the file at `path` carries the mark: a JPEG's comment segment
// (jpeg/output_marker.h), a PNG's tEXt "Software", or the XMP
// xmp:CreatorTool of a WebP file, an AVIF file (read by libavif) or a JPEG XL
// container, starting "Velmoran ". Reads the chunk headers and the chunks
// that may hold it, not the picture's data.
bool carriesMark(const std::string& path);

}  // namespace velmoran::cli
