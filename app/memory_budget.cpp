#include "app/memory_budget.h"

#include <cstdio>
#include <cstring>

namespace velmoran {

void MemoryBudget::acquire(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_ == 0 || (held_ <= total_ && bytes <= total_ - held_); });
    held_ += bytes;
}

void MemoryBudget::release(std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    changed_.notify_all();
}

std::size_t defaultMemoryBudget() {
    constexpr std::size_t kFallback = std::size_t(1) << 30;
    std::FILE* info = std::fopen("/proc/meminfo", "r");
    if (!info) return kFallback;
    char line[256];
    unsigned long long kilobytes = 0;
    while (std::fgets(line, sizeof line, info))
        if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) break;
    std::fclose(info);
    return kilobytes ? std::size_t(kilobytes) * 1024 / 2 : kFallback;
}

}  // namespace velmoran
