#include "codecs/sink.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoran::codecs {

namespace {
constexpr std::size_t kBufferSize = 1 << 20;
constexpr char kTempName[] = ".vmXXXXXX.part";
constexpr int kTempSuffixLength = 5;  // ".part"
constexpr int kMaxLinkHops = 40;

std::string reason(const char* what, const std::string& path, int err) {
    return std::string(what) + " '" + path + "': " + std::strerror(err);
}

// The temporary files of the open sinks, readable from a signal handler: a
// slot's path is complete whenever its state is kLive.
enum SlotState : int { kFree, kClaimed, kLive };
struct TempSlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
TempSlot tempSlots[16];
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

int rememberTemp(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < int(std::size(tempSlots)); ++i) {
        int expected = kFree;
        if (!tempSlots[i].state.compare_exchange_strong(expected, kClaimed)) continue;
        std::memcpy(tempSlots[i].path, path.c_str(), path.size() + 1);
        tempSlots[i].state.store(kLive, std::memory_order_release);
        return i;
    }
    return -1;  // more sinks open than slots: these go without the signal clean-up
}

void forgetTemp(int slot) {
    if (slot >= 0) tempSlots[slot].state.store(kFree, std::memory_order_release);
}

extern "C" void removeTempsAndStop(int signal) {
    for (TempSlot& slot : tempSlots)
        if (slot.state.load(std::memory_order_acquire) == kLive) ::unlink(slot.path);
    // Ends the process by the same signal: it is blocked while this handler
    // runs and is delivered with its default action on return.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

// The file a write to `path` replaces: symbolic links followed to their end
// (a dangling link gives the path it names). Empty after too many hops.
std::string finalTarget(std::string path) {
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0) return path;
        link.resize(std::size_t(n));
        if (link[0] != '/') {
            const auto slash = path.rfind('/');
            link = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
        path = std::move(link);
    }
    return {};
}

std::string folderPart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void removeTemporaryFilesOnStopSignals() {
    for (int signal : kStopSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = removeTempsAndStop;
        sigemptyset(&handler.sa_mask);
        for (int other : kStopSignals) sigaddset(&handler.sa_mask, other);
        ::sigaction(signal, &handler, nullptr);
    }
}

bool MemorySink::put(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return true;
}

AtomicFileSink::~AtomicFileSink() { discard(); }

Result AtomicFileSink::open(const std::string& target) {
    discard();
    target_ = finalTarget(target);
    if (target_.empty()) return Result::ioFailure(reason("cannot write", target, ELOOP), ELOOP);
    struct stat existing {};
    const bool replacing = ::stat(target_.c_str(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode)) return Result::ioFailure(reason("cannot write", target, EISDIR), EISDIR);

    temp_ = folderPart(target_) + kTempName;
    fd_ = ::mkostemps(temp_.data(), kTempSuffixLength, O_CLOEXEC);
    if (fd_ < 0) {
        int err = errno;
        temp_.clear();
        return Result::ioFailure(reason("cannot create a file beside", target, err), err);
    }
    slot_ = rememberTemp(temp_);
    // mkstemp makes the file 0600: a replaced file keeps its bits, a new one
    // gets the usual permissions of a new file.
    mode_t mode = existing.st_mode & 0777;
    if (!replacing) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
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
    if (fd_ < 0) return Result::ioFailure("no file is open", EBADF);
    if (failed() || !flush()) {
        const int err = errno_ ? errno_ : EIO;
        std::string why = reason("cannot write", target_, err);
        discard();
        return Result::ioFailure(why, err);
    }
    if (::close(fd_) != 0) {
        int err = errno;
        fd_ = -1;
        discard();
        return Result::ioFailure(reason("cannot write", target_, err), err);
    }
    fd_ = -1;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        int err = errno;
        discard();
        return Result::ioFailure(reason("cannot replace", target_, err), err);
    }
    forgetTemp(slot_);
    slot_ = -1;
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
    forgetTemp(slot_);
    slot_ = -1;
    buffer_.clear();
}

Result writeFileAtomically(const std::string& target, const void* data, std::size_t size) {
    AtomicFileSink sink;
    if (Result r = sink.open(target); !r) return r;
    sink.write(data, size);
    return sink.commit();
}

}  // namespace velmoran::codecs
