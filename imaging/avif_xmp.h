#pragma once
// The XMP packet of an AVIF file, read through libavif without decoding the
// picture: only the boxes and the XMP item's bytes are read from the file.

#include <string>

namespace velmoran {

// The XMP packet of the AVIF file at `path` (its bytes); empty when it has
// none, is not an AVIF file or cannot be read.
std::string readAvifXmp(const std::string& path);

}  // namespace velmoran
