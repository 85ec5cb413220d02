#pragma once
// Memory shared by the batch workers: a picture is started only when what it
// needs fits in what the others leave, so that a few huge pictures at once
// cannot take more than the machine has. One picture larger than the whole
// budget still runs, alone.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace velmoran {

class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t total) : total_(total) {}

    // Waits until `bytes` fit in what is left, or until nothing is held when
    // they are more than the whole budget; then holds them.
    void acquire(std::size_t bytes);
    void release(std::size_t bytes);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::size_t total_;
    std::size_t held_ = 0;
};

// Half of the memory the system reports available (MemAvailable), or 1 GB
// when it reports none.
std::size_t defaultMemoryBudget();

}  // namespace velmoran
