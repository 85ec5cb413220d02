#pragma once
// The file names of the command lines: used as the bytes given (not always
// UTF-8), "-" for standard input or output, shown readably in messages.

#include <QString>

#include <cstddef>
#include <string>

#include "codecs/result.h"

namespace velmoran::cli {

// The name as the program's paths hold it (see imaging/file_names.h).
QString pathArgument(const std::string& name);

// One line for stderr with the names in it readable: bytes that are not
// UTF-8 and control characters (a newline in a name) escaped.
std::string printable(const std::string& text);

// True when both names lead to one file (the same device and inode, links
// followed). False when either does not exist.
bool sameFile(const std::string& a, const std::string& b);

// Whether `output` is the input by any path and may not replace it; says so
// on stderr for `command` ("compress", "convert") when it is.
bool refusesToReplaceInput(const char* command, const std::string& input, const std::string& output,
                           bool overwriteOriginals);

// Standard input as a file the picture loader can open: the input itself
// when it is a regular file, otherwise its bytes copied into an anonymous
// file in memory.
class StandardInput {
public:
    StandardInput() = default;
    ~StandardInput();
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    // False, with `error` set, when standard input cannot be read.
    bool open(std::string& error);
    std::string path() const;  // "/proc/self/fd/N"

private:
    int fd_ = -1;
    bool owned_ = false;
};

// Writes all of `data` to standard output.
codecs::Result writeStandardOutput(const void* data, std::size_t size);

}  // namespace velmoran::cli
