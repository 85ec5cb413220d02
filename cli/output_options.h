#pragma once
// The output-format options that compress and batch share: --format,
// --lossless and --effort, taken and checked the same way by each, and the
// help text that documents how --quality maps onto each format.

#include <optional>
#include <string>

#include "app/picture_encoder.h"
#include "cli/commands.h"

namespace velmoran::cli {

struct OutputChoice {
    std::optional<encoders::Format> format;  // --format; none: compress goes by OUT's extension, batch by JPEG
    bool lossless = false;
    int effort = 0;  // 0: the format's default
};

// When args[i] is one of the options, takes it (and its value, moving `i`)
// and returns true; `error` is set when its value is wrong.
bool takeOutputOption(const Args& args, std::size_t& i, OutputChoice& choice, std::string& error);

// Checks what the other options ask of the chosen format: --lossless only for
// webp, jxl and png, --progressive only for jpg, no --quality for png or with --lossless.
bool checkOutputChoice(encoders::Format format, const OutputChoice& choice, bool qualityGiven, bool progressive,
                       std::string& error);

// Checks that --score can search `format`'s quality: not PNG's, which has
// none, nor with --lossless.
bool checkScoreChoice(encoders::Format format, const OutputChoice& choice, std::string& error);

// The settings of one write for `format`.
OutputSettings outputSettings(encoders::Format format, const OutputChoice& choice, int quality,
                              const JpegOptions& jpeg);

// The lines --help gives to the output formats and their quality scales.
extern const char* const kOutputFormatsUsage;

}  // namespace velmoran::cli
