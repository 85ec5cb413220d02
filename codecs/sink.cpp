#include "codecs/sink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoran::codecs {

namespace {
constexpr std::size_t kBufferSize = 1 << 20;

std::string reason(const char* what, const std::string& path, int err) {
    return std::string(what) + " '" + path + "': " + std::strerror(err);
}
}  // namespace

bool MemorySink::put(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return true;
}

AtomicFileSink::~AtomicFileSink() { discard(); }

Result AtomicFileSink::open(const std::string& target) {
    discard();
    target_ = target;
    temp_ = target + ".XXXXXX.part";
    fd_ = ::mkstemps(temp_.data(), 5);
    if (fd_ < 0) {
        int err = errno;
        temp_.clear();
        return Result::failure(Status::IoError, reason("cannot create a file beside", target, err));
    }
    // mkstemp makes the file 0600; give it the usual permissions of a new file.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    buffer_.reserve(kBufferSize);
    return Result::success();
}

bool AtomicFileSink::flush() {
    const std::uint8_t* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            errno_ = errno;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
}

bool AtomicFileSink::put(const void* data, std::size_t size) {
    if (fd_ < 0) {
        errno_ = EBADF;
        return false;
    }
    if (buffer_.size() + size > kBufferSize && !flush()) return false;
    if (size >= kBufferSize) {
        buffer_.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
        return flush();
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    buffer_.insert(buffer_.end(), p, p + size);
    return true;
}

Result AtomicFileSink::commit() {
    if (fd_ < 0) return Result::failure(Status::IoError, "no file is open");
    if (failed() || !flush()) {
        std::string why = reason("cannot write", target_, errno_ ? errno_ : EIO);
        discard();
        return Result::failure(Status::IoError, why);
    }
    if (::close(fd_) != 0) {
        int err = errno;
        fd_ = -1;
        discard();
        return Result::failure(Status::IoError, reason("cannot write", target_, err));
    }
    fd_ = -1;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        int err = errno;
        discard();
        return Result::failure(Status::IoError, reason("cannot replace", target_, err));
    }
    temp_.clear();
    return Result::success();
}

void AtomicFileSink::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    buffer_.clear();
}

Result writeFileAtomically(const std::string& target, const void* data, std::size_t size) {
    AtomicFileSink sink;
    if (Result r = sink.open(target); !r) return r;
    sink.write(data, size);
    return sink.commit();
}

}  // namespace velmoran::codecs
