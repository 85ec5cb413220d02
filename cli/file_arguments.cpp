#include "cli/file_arguments.h"

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/file_names.h"

namespace velmoran::cli {

QString pathArgument(const std::string& name) { return fileNameFromBytes(QByteArray::fromStdString(name)); }

std::string printable(const std::string& text) { return printableFileName(QByteArray::fromStdString(text)); }

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

StandardInput::~StandardInput() {
    if (owned_) ::close(fd_);
}

bool StandardInput::open(std::string& error) {
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
        fd_ = STDIN_FILENO;
        return true;
    }
    fd_ = ::memfd_create("velmoran-input", MFD_CLOEXEC);
    if (fd_ < 0) {
        error = std::string("cannot keep standard input: ") + std::strerror(errno);
        return false;
    }
    owned_ = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || ::write(fd_, buffer, std::size_t(n)) != n) {
            error = std::string("cannot read standard input: ") + std::strerror(errno);
            return false;
        }
    }
}

std::string StandardInput::path() const { return "/proc/self/fd/" + std::to_string(fd_); }

codecs::Result writeStandardOutput(const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return codecs::Result::ioFailure(std::string("cannot write standard output: ") + std::strerror(errno), errno);
        p += n;
        size -= std::size_t(n);
    }
    return codecs::Result::success();
}

bool refusesToReplaceInput(const char* command, const std::string& input, const std::string& output,
                           bool overwriteOriginals) {
    if (overwriteOriginals || output == "-" || !sameFile(input, output)) return false;
    std::fprintf(stderr, "velmoran-cli %s: %s: this is the input file; give --overwrite-originals to replace it\n",
                 command, printable(output).c_str());
    return true;
}

}  // namespace velmoran::cli
