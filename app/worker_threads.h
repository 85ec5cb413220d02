#pragma once
// Starting a pool's threads when the system may refuse some (a process limit,
// no address space left for another stack): the pool runs with those that
// started instead of ending the program.

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace velmoran {

// Starts one thread running the given body; throws std::system_error when
// the system refuses, as std::thread does. Tests give one that refuses.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// Starts up to `wanted` threads running `body`, stopping at the first one
// refused. Returns those that started (possibly none).
std::vector<std::thread> startThreads(int wanted, const std::function<void()>& body, const ThreadStarter& start = {});

// Calls body(i) once for every i in [0, count), spread over the calling
// thread and up to `threads` - 1 more; returns when every call has returned.
// With no thread started the calling thread makes every call.
void forEachIndex(std::size_t count, int threads, const std::function<void(std::size_t)>& body,
                  const ThreadStarter& start = {});

}  // namespace velmoran
