#pragma once
// Outcome of a writer: no exceptions cross the codec boundary.

#include <string>

namespace velmoran::codecs {

enum class Status {
    Ok,
    InvalidArgument,  // bad options (quality, depth)
    TooSmall,         // picture under the smallest size the writer takes
    TooLarge,         // picture beyond what the format can hold
    WrongSize,        // ICO: not 32 x 32
    OutOfMemory,
    IoError,          // the file could not be created, written or renamed
    Unavailable,      // the format's module is not installed or cannot be loaded
};

struct Result {
    Status status = Status::Ok;
    std::string message;  // the reason, in English, for logs and the CLI
    int systemError = 0;  // IoError: the errno behind it, for a message in the user's language

    bool ok() const { return status == Status::Ok; }
    explicit operator bool() const { return ok(); }

    static Result success() { return {}; }
    static Result failure(Status s, std::string why) { return {s, std::move(why)}; }
    static Result ioFailure(std::string why, int err) { return {Status::IoError, std::move(why), err}; }
};

const char* statusText(Status s);

}  // namespace velmoran::codecs
