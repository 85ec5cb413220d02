#pragma once
// One self-updating line on a terminal while a batch runs:
//   "1,204 / 5,000 files   38.2 files/s   saved 512.3 MB   1 min 39 s left"
// The total grows while the sources are still being found ("1,204 / 3,072+")
// and the time left appears once it is known.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace velmoran::cli {

struct ProgressFigures {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool totalKnown = false;
    double seconds = 0;         // since the start
    std::int64_t bytesSaved = 0;
};

// The line's text for these figures (no carriage return).
std::string progressText(const ProgressFigures& figures);

class ProgressLine {
public:
    // Draws on `out` only when `shown`; at most a few times a second.
    ProgressLine(std::FILE* out, bool shown) : out_(out), shown_(shown) {}
    void update(std::uint64_t done, std::uint64_t total, bool totalKnown, std::int64_t bytesSaved);
    // Clears the line so that what follows starts on a clean one.
    void end();

private:
    std::FILE* out_;
    bool shown_;
    std::size_t drawnWidth_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace velmoran::cli
