#pragma once
// A file of today's output formats decoded back, by the format's own
// library, into the opaque RGB32 picture the right pane shows: the preview
// is what the saved file holds, not the picture before it was coded.

#include <QImage>

#include <cstddef>
#include <cstdint>

#include "encoders/format.h"

namespace velmoran {

// Null when the bytes do not decode. JPEG is decoded by the JPEG engine instead.
QImage decodePreview(encoders::Format format, const std::uint8_t* data, std::size_t size);

}  // namespace velmoran
