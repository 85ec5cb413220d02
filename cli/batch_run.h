#pragma once
// A parsed batch run from its sources to the summary: the sources are read a
// slice at a time (a folder tree walked, a list read line by line), filtered
// (this shard's part, not done before), compressed by the engine's workers,
// reported per file and counted.

#include <functional>
#include <string>

#include "cli/batch_command.h"

namespace velmoran::cli {

// Exit status as runBatch's; `usageError` prints a command-line mistake found
// only now (a list that cannot be read) and gives its status.
// `settings` are the request's with what the command adds (scores measured).
int runBatchRequest(const BatchRequest& request, const BatchSettings& settings,
                    const std::function<int(const std::string&)>& usageError);

}  // namespace velmoran::cli
