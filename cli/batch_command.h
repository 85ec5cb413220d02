#pragma once
// velmoran-cli batch SRC DST (--size WxH | --scale N | --fit WxH) [options]
// The batch panel's engine for scripts: every *.bmp, *.jpg and *.gif of SRC
// (with --recursive of its whole tree, or the files a list names) written as
// JPEG into DST under its own name, resumable, shardable over many machines.

#include <optional>
#include <string>
#include <vector>

#include "app/batch_engine.h"
#include "cli/batch_shard.h"
#include "cli/commands.h"

namespace velmoran::cli {

extern const char* const kBatchUsage;

struct BatchRequest {
    std::string source;       // SRC
    std::string target;       // DST
    BatchSettings settings;   // quality 50, one worker per core unless told
    bool overwriteOriginals = false;
    std::optional<std::string> filesFrom;  // a list file, or "-" for standard input
    bool recursive = false;     // SRC's subfolders too, their tree kept under DST
    bool followLinks = false;   // symbolically linked subfolders too
    std::string suffix;         // added to each output's name (whose extension becomes .jpg)
    bool sameFolder = false;    // each output beside its source; DST is not given
    bool skipExisting = false;  // a source whose output is whole and newer is left alone
    bool skipCompressed = false;  // a source that carries Velmoran's mark is left alone
    Shard shard;                // the part of the sources this process does
    std::optional<std::string> report;  // JSON Lines file ("-": standard output)
    bool quiet = false;         // nothing on stdout or stderr but errors
};

// Parses the arguments after "batch". On a mistake returns nothing and sets
// `error` to a one-line reason.
std::optional<BatchRequest> parseBatchArgs(const Args& args, std::string& error);

// Exit status 0 when every file was written, 1 when any failed, 2 for a
// usage mistake.
int runBatch(const Args& args);

}  // namespace velmoran::cli
