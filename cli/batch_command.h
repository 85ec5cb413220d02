#pragma once
// velmoran-cli batch SRC DST (--size WxH | --scale N) [--quality 1..100]
//     [--jobs N] [--overwrite-originals] [--files-from LIST]
// The batch panel's engine for scripts: every *.bmp, *.jpg and *.gif of SRC
// (or the files a list names) written as JPEG into DST under its own name.

#include <optional>
#include <string>
#include <vector>

#include "app/batch_engine.h"
#include "cli/commands.h"

namespace velmoran::cli {

extern const char* const kBatchUsage;

struct BatchRequest {
    std::string source;       // SRC
    std::string target;       // DST
    BatchSettings settings;   // quality 50, one worker per core unless told
    bool overwriteOriginals = false;
    std::optional<std::string> filesFrom;  // a list file, or "-" for standard input
};

// Parses the arguments after "batch". On a mistake returns nothing and sets
// `error` to a one-line reason.
std::optional<BatchRequest> parseBatchArgs(const Args& args, std::string& error);

// Exit status 0 when every file was written, 1 when any failed, 2 for a
// usage mistake.
int runBatch(const Args& args);

}  // namespace velmoran::cli
