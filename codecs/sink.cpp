#include "codecs/sink.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velmoran::codecs {

// One temporary file name, readable from a signal handler: the path is
// complete whenever the state is kLive. Entries are never freed (the handler
// may be reading one), only reused.
struct TempEntry {
    std::atomic<int> state{0};
    char path[PATH_MAX];
    TempEntry* next = nullptr;  // set before the entry is published
};

namespace {
constexpr std::size_t kBufferSize = 1 << 20;
constexpr char kTempPrefix[] = ".vm";
constexpr char kTempSuffix[] = ".part";
constexpr int kTempRandomLength = 6;
constexpr int kCreateAttempts = 100;
constexpr int kMaxLinkHops = 40;

std::string reason(const char* what, const std::string& path, int err) {
    return std::string(what) + " '" + path + "': " + std::strerror(err);
}

enum EntryState : int { kFree, kClaimed, kLive };
std::atomic<TempEntry*> tempEntries{nullptr};
std::atomic<bool> stopping{false};
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

TempEntry* claimEntry() {
    for (TempEntry* e = tempEntries.load(std::memory_order_acquire); e; e = e->next) {
        int expected = kFree;
        if (e->state.compare_exchange_strong(expected, kClaimed)) return e;
    }
    auto* e = new (std::nothrow) TempEntry;
    if (!e) return nullptr;
    e->state.store(kClaimed, std::memory_order_relaxed);
    TempEntry* head = tempEntries.load(std::memory_order_relaxed);
    do {
        e->next = head;
    } while (!tempEntries.compare_exchange_weak(head, e, std::memory_order_release, std::memory_order_relaxed));
    return e;
}

void releaseEntry(TempEntry*& entry) {
    if (entry) entry->state.store(kFree, std::memory_order_release);
    entry = nullptr;
}

void removeLiveTemps() {
    for (TempEntry* e = tempEntries.load(std::memory_order_acquire); e; e = e->next)
        if (e->state.load(std::memory_order_acquire) == kLive) ::unlink(e->path);
}

extern "C" void removeTempsAndStop(int signal) {
    stopping.store(true);
    removeLiveTemps();
    // A sink on another thread may have created its file just after the
    // sweep and not yet seen the stop: give it a moment and sweep again.
    struct timespec pause {0, 20 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
    removeLiveTemps();
    // Ends the process by the same signal: it is blocked while this handler
    // runs and is delivered with its default action on return.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

// ".vmXXXXXX.part" with six random letters and digits.
std::string temporaryName() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                        std::hash<std::thread::id>{}(std::this_thread::get_id()) ^
                                        std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string name = kTempPrefix;
    for (int i = 0; i < kTempRandomLength; ++i) name += kLetters[random() % (sizeof(kLetters) - 1)];
    return name + kTempSuffix;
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

// The replaced file's owner, group and permission bits on the new one. Only
// root may give a file away; others keep at least the group when they belong
// to it, as sed -i and rsync do.
void keepOwnerAndMode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd, uid_t(-1), old.st_gid);
    ::fchmod(fd, old.st_mode & 0777);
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
    if (replacing && !S_ISREG(existing.st_mode))
        return Result::ioFailure("cannot write '" + target + "': it is a device, FIFO or socket, not a regular file",
                                 kNotARegularFile);
    if (Result created = createTemporary(target); !created) return created;
    if (replacing) keepOwnerAndMode(fd_, existing);
    buffer_.reserve(kBufferSize);
    return Result::success();
}

// The name is published for the signal handler before the file exists, and
// the stop is looked at after: a stop can never leave the file behind.
// Created with 0666, so that the kernel applies the umask.
Result AtomicFileSink::createTemporary(const std::string& target) {
    entry_ = claimEntry();
    if (!entry_) return Result::ioFailure(reason("cannot write", target, ENOMEM), ENOMEM);
    const std::string folder = folderPart(target_);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        temp_ = folder + temporaryName();
        if (temp_.size() >= PATH_MAX) break;
        std::memcpy(entry_->path, temp_.c_str(), temp_.size() + 1);
        entry_->state.store(kLive, std::memory_order_release);
        if (stopping.load()) break;
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 && stopping.load()) {
            discard();
            return Result::ioFailure(reason("cannot write", target, EINTR), EINTR);
        }
        if (fd_ >= 0) return Result::success();
        const int err = errno;
        entry_->state.store(kClaimed, std::memory_order_release);
        if (err != EEXIST) {
            temp_.clear();
            releaseEntry(entry_);
            return Result::ioFailure(reason("cannot create a file beside", target, err), err);
        }
    }
    const int err = stopping.load() ? EINTR : temp_.size() >= PATH_MAX ? ENAMETOOLONG : EEXIST;
    temp_.clear();
    releaseEntry(entry_);
    return Result::ioFailure(reason("cannot create a file beside", target, err), err);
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

Result AtomicFileSink::failure() const {
    const int err = errno_ ? errno_ : EIO;
    return Result::ioFailure(reason("cannot write", target_, err), err);
}

Result AtomicFileSink::commit() {
    if (fd_ < 0) return Result::ioFailure("no file is open", EBADF);
    if (failed() || !flush()) {
        Result why = failure();
        discard();
        return why;
    }
    if (::close(fd_) != 0) {
        int err = errno;
        fd_ = -1;
        discard();
        return Result::ioFailure(reason("cannot write", target_, err), err);
    }
    fd_ = -1;
    if (stopping.load()) {
        discard();
        return Result::ioFailure(reason("cannot replace", target_, EINTR), EINTR);
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        int err = errno;
        discard();
        return Result::ioFailure(reason("cannot replace", target_, err), err);
    }
    releaseEntry(entry_);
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
    releaseEntry(entry_);
    buffer_.clear();
}

Result writeFileAtomically(const std::string& target, const void* data, std::size_t size) {
    AtomicFileSink sink;
    if (Result r = sink.open(target); !r) return r;
    sink.write(data, size);
    return sink.commit();
}

}  // namespace velmoran::codecs
