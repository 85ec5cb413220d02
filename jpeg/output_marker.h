#pragma once
// The mark Velmoran leaves in the JPEG files it writes: a comment segment
// "Velmoran " followed by the settings used ("size=800x600"), so that a later
// run can tell a file it already compressed from a camera's original.

#include <string>

namespace velmoran {

// The comment segment's text for these settings.
std::string outputMarker(const std::string& settings);

// True when the JPEG file at `path` carries a Velmoran comment segment before
// its first scan. Reads only the markers, never the coded data; false for a
// file that cannot be read or is not a JPEG.
bool carriesOutputMarker(const std::string& path);

}  // namespace velmoran
