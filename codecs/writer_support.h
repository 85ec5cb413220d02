#pragma once
// Shared steps of the BMP, GIF and ICO writers: the size check every writer
// makes before it produces a byte, the guard that turns a failed allocation
// into a result, and the "to a file, whole or not at all" wrapper.

#include <cstdint>
#include <new>
#include <string>

#include "codecs/capture.h"
#include "codecs/raster.h"
#include "codecs/result.h"
#include "codecs/sink.h"

namespace velmoran::codecs::detail {

// Refuses a raster without pixels, under 2 x 1 pixels, or whose captured size
// (even width) exceeds maxWidth x maxHeight. `format` names the writer in the reason.
Result checkPictureSize(const Raster& raster, const char* format, std::int64_t maxWidth, std::int64_t maxHeight);

// Runs `write` (returning Result), reporting a failed allocation as OutOfMemory
// and a failed sink as IoError.
template <class Write>
Result guardedWrite(Sink& out, Write&& write) {
    Result result;
    try {
        result = write();
    } catch (const std::bad_alloc&) {
        return Result::failure(Status::OutOfMemory, "not enough memory for the picture");
    }
    if (result && out.failed()) return out.failure();
    return result;
}

// Checks first (nothing is created on refusal), then writes through a
// temporary file that replaces `path` only when every byte is written.
template <class Write>
Result writeToPath(const std::string& path, const Result& check, Write&& write) {
    if (!check) return check;
    AtomicFileSink sink;
    if (Result opened = sink.open(path); !opened) return opened;
    Result written = write(static_cast<Sink&>(sink));
    if (!written) {
        sink.discard();
        return written;
    }
    return sink.commit();
}

}  // namespace velmoran::codecs::detail
