#pragma once
// velmoran-cli compress IN OUT [--scale 1..10 | --size WxH] [--quality 1..100]
//     [--fit WxH] [--max-size N | --score S] [--progressive] [--keep-metadata]
//     [--format F] [--lossless] [--effort 1..10]
// The main window's pipeline for scripts: the picture stretched to its new
// size and written as JPEG (or another output format), byte for byte what
// the window saves.

#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/output_options.h"
#include "platform/new_picture.h"

namespace velmoran::cli {

extern const char* const kCompressUsage;

struct CompressRequest {
    std::string input;
    std::string output;
    SizeRequest size;  // scale 5 unless told otherwise, as the window starts
    int quality = 50;
    bool progressive = false;
    std::optional<bool> trellis;  // --trellis or --fast; else the encoder's default
    std::optional<std::size_t> maxBytes;  // --max-size: the quality is searched
    std::optional<double> minScore;       // --score: the quality is searched (JPEG)
    bool keepMetadata = false;
    bool overwriteOriginals = false;                   // OUT may be IN
    OutputChoice choice;                               // --format, --lossless, --effort
    encoders::Format format = encoders::Format::Jpeg;  // --format, else OUT's extension, else JPEG
};

// Parses the arguments after "compress". On a mistake returns nothing and
// sets `error` to a one-line reason.
std::optional<CompressRequest> parseCompressArgs(const Args& args, std::string& error);

// Exit status 0 on success, 1 when the picture cannot be read or written, 2
// for a usage mistake; each failure prints one line on stderr.
int runCompress(const Args& args);

}  // namespace velmoran::cli
