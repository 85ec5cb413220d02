#pragma once
// velmoran-cli convert IN OUT --format bmp|ico|gif|jpg|webp|avif|jxl|png [--depth N]
//     [--quality Q] [--opaque] [--lossless] [--effort 1..10] [--overwrite-originals]
// Reads any picture the program opens and writes it at its own size with the
// program's own writers, or today's formats through their libraries.

#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/output_options.h"

namespace velmoran::cli {

extern const char* const kConvertUsage;

struct ConvertRequest {
    std::string input;
    std::string output;
    std::string format;  // bmp, ico, gif, jpg, webp, avif, jxl or png
    int depth = 0;       // bits per pixel; 0 until the format's default is taken
    int quality = 85;    // jpg (20..100), webp, avif and jxl (1..100)
    bool opaque = false; // ico only: keep white pixels opaque
    bool overwriteOriginals = false;  // OUT may be IN
    OutputChoice choice; // webp, avif, jxl, png: --lossless and --effort
};

// Parses the arguments after "convert". On a mistake returns nothing and sets
// `error` to a one-line reason.
std::optional<ConvertRequest> parseConvertArgs(const Args& args, std::string& error);

// Loads, converts and writes. Returns the exit status: 0 on success, 1 when
// the picture cannot be read or written, 2 for a usage mistake. Each failure
// prints one line on stderr naming the file and the reason.
int runConvert(const Args& args);

}  // namespace velmoran::cli
