#include "modules/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <utility>

namespace velmoran::modules {
namespace {

std::mutex guard;
std::string testFolder;                          // set by tests only
std::map<std::string, Loaded> answers;           // by "name symbol"

// EXE_DIR/../lib/velmoran/modules, from the kernel's own link to the running
// executable (symbolic links resolved): no argv[0], current folder or
// environment involved.
std::string besideExecutable() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder(path, std::size_t(n > 0 ? n : 0));
    for (int up = 0; up < 2; ++up) folder.erase(std::min(folder.rfind('/'), folder.size()));
    return folder + "/lib/velmoran/modules";
}

std::string folderLocked() {
    if (!testFolder.empty()) return testFolder;
    static const std::string folder = besideExecutable();
    return folder;
}

Loaded open(const std::string& file, const char* symbol) {
    // RTLD_LOCAL: the libraries behind a module stay out of the program's
    // own symbol lookups. RTLD_NOW: a module that cannot be bound fails here,
    // not in the middle of a decode.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        return {nullptr, why ? why : "cannot open " + file};
    }
    using Entry = const void* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, symbol));
    if (!entry) return {nullptr, file + " has no entry point " + symbol};
    const void* table = entry();
    if (!table) return {nullptr, file + " gave no table"};
    return {table, {}};
}

}  // namespace

Loaded load(const char* name, const char* symbol) {
    const std::lock_guard<std::mutex> lock(guard);
    const std::string key = std::string(name) + ' ' + symbol;
    if (auto it = answers.find(key); it != answers.end()) return it->second;
    Loaded answer = open(folderLocked() + '/' + name + ".so", symbol);
    answers.emplace(key, answer);
    return answer;
}

std::string directory() {
    const std::lock_guard<std::mutex> lock(guard);
    return folderLocked();
}

void setDirectoryForTests(const std::string& folder) {
    const std::lock_guard<std::mutex> lock(guard);
    testFolder = folder;
    answers.clear();
}

}  // namespace velmoran::modules
