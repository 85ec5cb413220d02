#pragma once
// The settings text of the mark Velmoran leaves in the files it writes
// (jpeg/output_marker.h): the size asked for, the same from the windows and
// the command line for the same settings: "size=800x600", "scale=5",
// "fit=640x480 progressive". The quality is not in it (the quantisation
// tables tell it): a file found for a file size is then byte for byte the
// file of the quality found.

#include <string>

#include "app/batch_engine.h"
#include "platform/new_picture.h"

namespace velmoran {

std::string markSettings(const SizeRequest& size, bool progressive);

// The size request a batch's settings stand for.
SizeRequest sizeRequestOf(const BatchSettings& settings);

// The mark of a batch's files (BatchSettings::marker).
std::string batchMark(const BatchSettings& settings);

}  // namespace velmoran
