#pragma once
// Marker segments of the baseline JFIF file, up to the start of the scan.

#include "codecs/jpeg_tables.h"
#include "codecs/jpeg_transform.h"
#include "codecs/sink.h"

namespace velmoran::codecs {

// SOI, APP0, DQT, SOF0, DHT and SOS: 623 bytes for colour, 328 for greyscale.
void writeJpegHeaders(Sink& out, const JpegGeometry& g, const QuantTables& tables);

}  // namespace velmoran::codecs
