#pragma once
// The settings text that velmoran-cli's JPEG files carry in their mark
// (jpeg/output_marker.h), the same from compress and batch for the same
// settings: "size=800x600", "scale=5", "fit=640x480 progressive". The quality
// is not in it (the quantisation tables tell it): a file found by --max-size
// is then byte for byte the file --quality gives at the quality found.

#include <string>

#include "platform/new_picture.h"

namespace velmoran::cli {

std::string markSettings(const SizeRequest& size, bool progressive);

}  // namespace velmoran::cli
