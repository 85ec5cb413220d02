#include "jpeg/output_marker.h"

#include <cstring>
#include <fstream>

namespace velmoran {
namespace {

constexpr char kPrefix[] = "Velmoran ";
constexpr int kPrefixLength = sizeof kPrefix - 1;

}  // namespace

std::string outputMarker(const std::string& settings) { return kPrefix + settings; }

bool carriesOutputMarker(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const auto byte = [&file]() { return file.get(); };  // -1 at the end
    if (byte() != 0xFF || byte() != 0xD8) return false;
    // Marker segments up to the first scan: FF, the code, a two-byte length
    // that counts itself. Fill bytes (FF FF) may come before a code.
    for (;;) {
        int c = byte();
        if (c != 0xFF) return false;
        while (c == 0xFF) c = byte();
        if (c < 0 || c == 0xDA || c == 0xD9) return false;  // end of file, start of scan, end of image
        if (c == 0x01 || (c >= 0xD0 && c <= 0xD7)) continue;  // markers without a length
        const int high = byte(), low = byte();
        if (high < 0 || low < 0) return false;
        const int bytes = (high << 8 | low) - 2;
        if (bytes < 0) return false;
        if (c == 0xFE && bytes >= kPrefixLength) {
            char text[kPrefixLength];
            if (!file.read(text, kPrefixLength)) return false;
            if (std::memcmp(text, kPrefix, kPrefixLength) == 0) return true;
            file.seekg(bytes - kPrefixLength, std::ios::cur);
        } else {
            file.seekg(bytes, std::ios::cur);
        }
        if (!file) return false;
    }
}

}  // namespace velmoran
