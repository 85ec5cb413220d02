#include "app/worker_threads.h"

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

}  // namespace velmoran
