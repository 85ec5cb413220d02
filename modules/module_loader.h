#pragma once
// The formats whose libraries pull in many more (libheif with x265 and
// libde265, libavif with aom, dav1d, rav1e and SVT-AV1, libjxl with highway
// and brotli) are read and written by modules of our own: shared objects
// that alone link those libraries, opened on first use. A program that never
// meets such a file never loads them, and starts in a fraction of the time.
//
// The modules are looked for in one fixed place, relative to the running
// executable: EXE_DIR/../lib/velmoran/modules (/usr/lib/velmoran/modules once
// installed; build/lib/velmoran/modules in the build tree, where every executable lies one
// folder below build/). Never in the current folder or a folder named by the
// environment, which would let anyone who sets them run code of theirs.

#include <string>

namespace velmoran::modules {

struct Loaded {
    const void* table = nullptr;  // what the module's entry point returned; null on failure
    std::string error;            // why the module is unavailable, in English ("cannot open ...")
    bool ok() const { return table != nullptr; }
};

// The table that the module `name` ("velmoran-avif") returns from its
// extern "C" entry point `symbol`. The module is opened on the first call
// (from any thread) and kept for the life of the process; a missing or
// broken module gives an error, every time, never a crash.
Loaded load(const char* name, const char* symbol);

// The folder the modules are looked for in.
std::string directory();

// Tests only: look for the modules in `folder` from now on, forgetting the
// answers given so far (modules already opened stay in memory). An empty
// folder restores the place relative to the executable.
void setDirectoryForTests(const std::string& folder);

}  // namespace velmoran::modules

// Marks a module's entry point, which the module exports: declared
// `VELMORAN_MODULE_ENTRY const void* NAME()`, exactly the type the loader
// calls it through, and returning the address of the module's table.
#define VELMORAN_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
