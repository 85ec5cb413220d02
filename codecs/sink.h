#pragma once
// Where a writer's bytes go. A failed write sticks in `failed()` and is
// checked once at the end, so emitters need not test every call.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/result.h"

namespace velmoran::codecs {

class Sink {
public:
    virtual ~Sink() = default;
    void write(const void* data, std::size_t size) {
        if (!failed_ && size && !put(data, size)) failed_ = true;
    }
    void writeByte(std::uint8_t b) { write(&b, 1); }
    void writeU16le(std::uint16_t v) { std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)}; write(b, 2); }
    void writeU32le(std::uint32_t v) {
        std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
        write(b, 4);
    }
    void writeU16be(std::uint16_t v) { std::uint8_t b[2] = {std::uint8_t(v >> 8), std::uint8_t(v)}; write(b, 2); }
    bool failed() const { return failed_; }
    // What a writer reports when `failed()`: the reason where the sink knows it.
    virtual Result failure() const { return Result::failure(Status::IoError, "the output could not be written"); }

protected:
    virtual bool put(const void* data, std::size_t size) = 0;

private:
    bool failed_ = false;
};

class MemorySink final : public Sink {
public:
    std::vector<std::uint8_t> bytes;

protected:
    bool put(const void* data, std::size_t size) override;
};

// Writes a file whole or not at all: the bytes go to a temporary file beside
// the target, which replaces the target only in `commit()`. If the sink is
// destroyed without a successful commit, the temporary file is removed and an
// existing target stays as it was.
//
// The temporary file has a short hidden name (".vmXXXXXX.part"), so a target
// name of any legal length still leaves room for it, and a left-over one is
// neither listed nor taken for a picture. A target that is a symbolic link is
// written through: the file it points to is replaced and the link stays a
// link. A target that exists and is not a regular file (a folder, device,
// FIFO or socket) is refused and left as it was.
//
// A new file gets the permission bits 0666 less the process's umask (the
// kernel applies it; the umask is never changed). A replaced file keeps its
// permission bits, and its owner and group where the system allows; where it
// does not (not root, another user's file) the new file is the writer's,
// with the old group when the writer belongs to it.
struct TempEntry;

class AtomicFileSink final : public Sink {
public:
    AtomicFileSink() = default;
    ~AtomicFileSink() override;
    AtomicFileSink(const AtomicFileSink&) = delete;
    AtomicFileSink& operator=(const AtomicFileSink&) = delete;

    Result open(const std::string& target);
    // Flushes, closes and renames over the target. Reports any earlier write failure.
    Result commit();
    // Drops the temporary file (also done by the destructor).
    void discard();

protected:
    bool put(const void* data, std::size_t size) override;
    Result failure() const override;

private:
    bool flush();
    Result createTemporary(const std::string& target);

    std::string target_;  // the file that is replaced, symbolic links followed
    std::string temp_;
    TempEntry* entry_ = nullptr;  // where the temporary name is kept for the signal handler
    int fd_ = -1;
    int errno_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// Makes SIGTERM, SIGINT and SIGHUP remove the temporary files of the sinks
// open at that moment, however many, before the process ends by the same
// signal, as it would have without the handler. Once a stop has begun no sink
// creates or renames a file. Signals the process ignores stay ignored. For
// programs stopped from outside during a write (timeout, Ctrl-C).
void removeTemporaryFilesOnStopSignals();

// The errno an AtomicFileSink gives for a target that exists and is not a
// regular file (a device, FIFO or socket; a folder gives EISDIR).
inline constexpr int kNotARegularFile = EEXIST;

// Writes a whole byte buffer to `target` through an AtomicFileSink.
Result writeFileAtomically(const std::string& target, const void* data, std::size_t size);

}  // namespace velmoran::codecs
