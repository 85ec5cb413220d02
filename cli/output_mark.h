#pragma once
// The settings text that velmoran-cli's JPEG files carry in their mark
// (jpeg/output_marker.h), the same from compress and batch for the same
// settings: "q=75 size=800x600", "q=50 scale=5", "max-size=204800 fit=640x480
// progressive".

#include <cstddef>
#include <string>

#include "platform/new_picture.h"

namespace velmoran::cli {

std::string markSettings(const SizeRequest& size, int quality, std::size_t maxBytes, bool progressive);

}  // namespace velmoran::cli
