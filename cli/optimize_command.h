#pragma once
// velmoran-cli optimize IN OUT [--progressive] [--strip]
// velmoran-cli optimize --in-place [--recursive] [--progressive] [--strip] FILES...
// ("--" ends the options: every argument after it is a name)
// JPEG files made smaller without changing a pixel: the same coefficients
// coded with Huffman tables computed for them (progressive if asked). A file
// that would not get smaller is kept as it is.

#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace velmoran::cli {

extern const char* const kOptimizeUsage;

struct OptimizeRequest {
    bool inPlace = false;
    bool recursive = false;
    bool progressive = false;
    bool strip = false;
    std::vector<std::string> paths;  // IN OUT, or the files and folders to rewrite in place
};

// Parses the arguments after "optimize". On a mistake returns nothing and
// sets `error` to a one-line reason.
std::optional<OptimizeRequest> parseOptimizeArgs(const Args& args, std::string& error);

// Exit status 0 when every file was optimized or kept, 1 when any could not
// be read or written (each named on stderr), 2 for a usage mistake.
int runOptimize(const Args& args);

}  // namespace velmoran::cli
