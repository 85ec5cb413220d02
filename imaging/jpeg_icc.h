#pragma once
// The ICC profile of a JPEG file, which it carries in APP2 "ICC_PROFILE"
// segments, numbered chunks of up to 64 KB each.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace velmoran {

// The chunks put together in order; empty when there are none or when any
// is missing or given twice.
QByteArray jpegIccProfile(const std::uint8_t* data, std::size_t size);

}  // namespace velmoran
