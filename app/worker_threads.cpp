#include "app/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <system_error>

namespace velmoran {

std::vector<std::thread> startThreads(int wanted, const std::function<void()>& body, const ThreadStarter& start) {
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(wanted > 0 ? wanted : 0));
    for (int i = 0; i < wanted; ++i) {
        try {
            threads.push_back(start ? start(body) : std::thread(body));
        } catch (const std::system_error&) {
            break;
        }
    }
    return threads;
}

void forEachIndex(std::size_t count, int threads, const std::function<void(std::size_t)>& body,
                  const ThreadStarter& start) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) body(i);
    };
    const std::size_t helpers = std::min<std::size_t>(std::size_t(std::max(threads, 1) - 1), count ? count - 1 : 0);
    std::vector<std::thread> started = startThreads(int(helpers), work, start);
    work();
    for (std::thread& t : started) t.join();
}

}  // namespace velmoran
