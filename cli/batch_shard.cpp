/*
 * Decides which sources of a batch belong to this machine. parseShard turns the option's text, or
 * for "auto" the job runner's variables, into an index and a count, and both routes end in the
 * same range check, so a Shard it returns has index < count. Shard::contains then hashes a
 * relative path and compares the remainder with the index. Machines share no state, so they must
 * agree on the count and on the exact bytes of each relative path.
 */
#include "cli/batch_shard.h"

#include <charconv>
#include <cstdlib>

namespace velmoran::cli {
namespace {

// FNV-1a, 64 bits: the same on every machine and every build.
std::uint64_t pathHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    // Unsigned, so bytes of 128 and above are not sign-extended into the hash where char is
    // signed.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "3x" stops early, "-1" and "+1" do not parse, and a value
    // over 64 bits sets ec.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<Shard> checked(std::uint64_t index, std::uint64_t count, const std::string& what, std::string& error) {
    if (count == 0 || index >= count) {
        error = what + " gives shard " + std::to_string(index) + " of " + std::to_string(count) +
                "; the shard must be 0 to N-1 of N parts";
        return std::nullopt;
    }
    return Shard{index, count};
}

// I and N from the job runner's environment.
std::optional<Shard> fromEnvironment(std::uint64_t shardCount, const Environment& env, std::string& error) {
    const auto read = [&](const char* name) -> std::optional<std::uint64_t> {
        const auto text = env(name);
        // A value that is not a plain number counts as not set.
        return text ? number(*text) : std::nullopt;
    };
    if (const auto task = read("SLURM_ARRAY_TASK_ID")) {
        const auto low = read("SLURM_ARRAY_TASK_MIN"), high = read("SLURM_ARRAY_TASK_MAX");
        const auto count = read("SLURM_ARRAY_TASK_COUNT");
        const std::uint64_t first = low ? *low : 0;
        // The subtraction below would wrap around; a count of 0 makes checked() refuse.
        if (*task < first) return checked(*task, 0, "SLURM_ARRAY_TASK_ID", error);
        if (count) return checked(*task - first, *count, "SLURM_ARRAY_TASK_ID with SLURM_ARRAY_TASK_COUNT", error);
        // Tasks 5 to 8: task 6 becomes shard 1 of 4.
        if (low && high && *high >= *low)
            return checked(*task - *low, *high - *low + 1, "SLURM_ARRAY_TASK_ID with _MIN and _MAX", error);
        error = "--shard auto: SLURM_ARRAY_TASK_ID is set but neither SLURM_ARRAY_TASK_COUNT nor "
                "SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_MAX";
        return std::nullopt;
    }
    if (const auto index = read("JOB_COMPLETION_INDEX")) {
        if (shardCount == 0) {
            error = "--shard auto with JOB_COMPLETION_INDEX needs --shard-count N (the Job's completions)";
            return std::nullopt;
        }
        return checked(*index, shardCount, "JOB_COMPLETION_INDEX", error);
    }
    error = "--shard auto: no job array found (SLURM_ARRAY_TASK_ID or JOB_COMPLETION_INDEX)";
    return std::nullopt;
}

}  // namespace

bool Shard::contains(std::string_view relativePath) const {
    // The count test also keeps a count of 0 out of the modulo.
    return count <= 1 || pathHash(relativePath) % count == index;
}

std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::optional<Shard> parseShard(const std::string& text, std::uint64_t shardCount, const Environment& environment,
                                std::string& error) {
    if (text == "auto") return fromEnvironment(shardCount, environment, error);
    const auto slash = text.find('/');
    const auto index = number(std::string_view(text).substr(0, slash));
    // Without a slash, slash + 1 would wrap to 0 and read the whole text as N.
    const auto count = slash == std::string::npos ? std::nullopt : number(std::string_view(text).substr(slash + 1));
    if (!index || !count) {
        error = "--shard must be I/N (0 <= I < N) or auto, not '" + text + "'";
        return std::nullopt;
    }
    return checked(*index, *count, "--shard " + text, error);
}

}  // namespace velmoran::cli
