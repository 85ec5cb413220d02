#pragma once
// --shard I/N: the I-th (0 .. N-1) of N disjoint parts of a batch's sources,
// split by a hash of each source's path relative to SRC, so that every
// machine computes the same parts without talking to the others. "auto"
// takes I and N from the job runner: a Slurm job array (SLURM_ARRAY_TASK_ID
// with SLURM_ARRAY_TASK_COUNT, or with SLURM_ARRAY_TASK_MIN and _MAX) or a
// Kubernetes indexed Job (JOB_COMPLETION_INDEX, with N from --shard-count).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmoran::cli {

struct Shard {
    std::uint64_t index = 0;  // I
    std::uint64_t count = 1;  // N; 1 takes everything
    bool contains(std::string_view relativePath) const;
};

// Reads the environment variable `name`; nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> processEnvironment(const char* name);

// The shard of "--shard TEXT" (and "--shard-count N" when given, else 0). On
// a mistake returns nothing and sets `error`.
std::optional<Shard> parseShard(const std::string& text, std::uint64_t shardCount, const Environment& environment,
                                std::string& error);

}  // namespace velmoran::cli
