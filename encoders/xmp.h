#pragma once
// A small XMP packet for the files of the formats that hold one (WebP's XMP
// chunk, AVIF's XMP item, JPEG XL's xml box): the program that wrote the file.

#include <string>

namespace velmoran::encoders {

// An XMP packet whose xmp:CreatorTool is `software` (markup characters in it
// replaced by '_').
std::string creatorToolXmp(const std::string& software);

}  // namespace velmoran::encoders
