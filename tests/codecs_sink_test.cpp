#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <grp.h>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "codecs/bmp_writer.h"
#include "codecs/sink.h"
#include "tests/support/writer_fixtures.h"

namespace fs = std::filesystem;
using namespace velmoran::codecs;
using velmoran::test::freshDir;

namespace {


std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(AtomicFileSink, ReplacesTargetOnlyOnCommit) {
    fs::path dir = freshDir("sink");
    fs::path target = dir / "a.bin";
    std::ofstream(target) << "old";
    {
        AtomicFileSink sink;
        ASSERT_TRUE(sink.open(target.string()));
        sink.write("new!", 4);
        EXPECT_EQ(readAll(target), "old");
        ASSERT_TRUE(sink.commit());
    }
    EXPECT_EQ(readAll(target), "new!");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(AtomicFileSink, AbandonedWriteLeavesOldFileAndNoTemporary) {
    fs::path dir = freshDir("sink2");
    fs::path target = dir / "a.bin";
    std::ofstream(target) << "old";
    {
        AtomicFileSink sink;
        ASSERT_TRUE(sink.open(target.string()));
        sink.write("partial", 7);
    }
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(AtomicFileSink, MissingFolderIsAnIoError) {
    AtomicFileSink sink;
    Result r = sink.open("/nonexistent-velmoran-dir/x.bin");
    EXPECT_EQ(r.status, Status::IoError);
    EXPECT_NE(r.message.find("nonexistent-velmoran-dir"), std::string::npos);
    EXPECT_EQ(r.systemError, ENOENT);
}

namespace {

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode;
}

// Names in `dir` other than `keep`.
std::vector<std::string> othersIn(const fs::path& dir, const std::vector<std::string>& keep) {
    std::vector<std::string> others;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) == keep.end()) others.push_back(name);
    }
    return others;
}

}  // namespace

TEST(AtomicFileSink, NamesUpToTheLimitLeaveRoomForTheTemporaryFile) {
    fs::path dir = freshDir("sink_long");
    for (std::size_t length : {244u, 250u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".jpg";
        AtomicFileSink sink;
        ASSERT_TRUE(sink.open((dir / name).string())) << length;
        // While it is written, the temporary file is hidden and short.
        const auto temps = othersIn(dir, {});
        ASSERT_EQ(temps.size(), 1u);
        EXPECT_EQ(temps[0].front(), '.');
        EXPECT_LE(temps[0].size(), 16u);
        EXPECT_TRUE(temps[0].ends_with(".part"));
        sink.write("x", 1);
        ASSERT_TRUE(sink.commit()) << length;
        EXPECT_EQ(readAll(dir / name), "x");
        fs::remove(dir / name);
    }
    EXPECT_EQ(velmoran::test::fileCount(dir), 0u);
}

TEST(AtomicFileSink, ReplacedFileKeepsItsPermissionBits) {
    fs::path dir = freshDir("sink_mode");
    const mode_t mask = ::umask(022);
    for (mode_t mode : {0600, 0640, 0755, 0444}) {
        const fs::path target = dir / "a.bin";
        std::ofstream(target) << "old";
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(writeFileAtomically(target.string(), "new", 3));
        EXPECT_EQ(modeOf(target) & 07777, mode) << std::oct << mode;
        EXPECT_EQ(readAll(target), "new");
        fs::remove(target);
    }
    // A new file gets the usual bits of a new file.
    ASSERT_TRUE(writeFileAtomically((dir / "new.bin").string(), "new", 3));
    EXPECT_EQ(modeOf(dir / "new.bin") & 07777, 0644u);
    ::umask(mask);
}

TEST(AtomicFileSink, WritesThroughSymbolicLinks) {
    fs::path dir = freshDir("sink_link");
    fs::create_directories(dir / "real");
    std::ofstream(dir / "real" / "photo.jpg") << "old";
    struct Case {
        const char* link;
        const char* pointsTo;
        const char* written;  // the file that gets the bytes, below dir
    } cases[] = {
        {"relative.jpg", "real/photo.jpg", "real/photo.jpg"},
        {"chain.jpg", "relative.jpg", "real/photo.jpg"},
        {"dangling.jpg", "real/later.jpg", "real/later.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(c.pointsTo, dir / c.link);
        ASSERT_TRUE(writeFileAtomically((dir / c.link).string(), c.link, std::strlen(c.link)));
        EXPECT_TRUE(fs::is_symlink(dir / c.link));
        EXPECT_EQ(fs::read_symlink(dir / c.link), c.pointsTo);
        EXPECT_EQ(readAll(dir / c.written), c.link);
    }
    fs::create_symlink(dir / "absolute.jpg", dir / "absolute.jpg");  // a loop
    EXPECT_EQ(writeFileAtomically((dir / "absolute.jpg").string(), "x", 1).status, Status::IoError);
    EXPECT_TRUE(othersIn(dir, {"real", "relative.jpg", "chain.jpg", "dangling.jpg", "absolute.jpg"}).empty());
    EXPECT_EQ(velmoran::test::fileCount(dir / "real"), 2u);
}

TEST(AtomicFileSink, FolderInTheWayIsRefusedBeforeWriting) {
    fs::path dir = freshDir("sink_folder");
    fs::create_directories(dir / "a.jpg");
    AtomicFileSink sink;
    Result r = sink.open((dir / "a.jpg").string());
    EXPECT_EQ(r.status, Status::IoError);
    EXPECT_EQ(r.systemError, EISDIR);
    EXPECT_EQ(velmoran::test::fileCount(dir), 1u);
}

TEST(AtomicFileSink, StopSignalsRemoveTheTemporaryFile) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::path dir = freshDir("sink_signal");
        const fs::path target = dir / "a.bin";
        std::ofstream(target) << "old";
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::signal(signal, SIG_DFL);  // whatever the test runner left
            removeTemporaryFilesOnStopSignals();
            AtomicFileSink sink;
            if (!sink.open(target.string())) ::_exit(3);
            sink.write("half", 4);
            (void)!::write(ready[1], "r", 1);
            for (;;) ::pause();  // stopped here, half-way through the write
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(velmoran::test::fileCount(dir), 2u);
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(readAll(target), "old");
        EXPECT_EQ(velmoran::test::fileCount(dir), 1u);
    }
}

namespace {

// Runs `body` in a child process and gives its exit status (-1 when it did
// not exit normally): for cases that change the process's identity, limits
// or signal handlers.
template <class Body>
int inChild(Body&& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Ownership {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

Ownership ownershipOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return {st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
}

}  // namespace

TEST(AtomicFileSink, NewFilesGetTheUmaskBitsWhileOtherThreadsCreateFiles) {
    fs::path dir = freshDir("sink_umask");
    const mode_t saved = ::umask(077);
    for (mode_t mask : {mode_t(077), mode_t(022), mode_t(002), mode_t(0)}) {
        ::umask(mask);
        ASSERT_TRUE(writeFileAtomically((dir / "one.bin").string(), "x", 1));
        EXPECT_EQ(modeOf(dir / "one.bin") & 07777, 0666 & ~mask) << std::oct << mask;
        fs::remove(dir / "one.bin");
    }
    // Four threads making new files at once: each sees the same mask, and
    // the process's mask is what it was.
    ::umask(077);
    constexpr int kThreads = 4, kFiles = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&dir, t] {
            for (int i = 0; i < kFiles; ++i)
                (void)writeFileAtomically((dir / (std::to_string(t) + "_" + std::to_string(i))).string(), "x", 1);
        });
    for (auto& t : threads) t.join();
    int wrongMode = 0;
    for (const auto& e : fs::directory_iterator(dir)) wrongMode += (modeOf(e.path()) & 07777) != 0600;
    EXPECT_EQ(velmoran::test::fileCount(dir), std::size_t(kThreads * kFiles));
    EXPECT_EQ(wrongMode, 0);
    EXPECT_EQ(::umask(saved), mode_t(077));
}

TEST(AtomicFileSink, TargetsThatAreNotRegularFilesAreRefusedAndLeftAlone) {
    fs::path dir = freshDir("sink_special");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    fs::create_symlink("fifo", dir / "to_fifo");
    std::vector<std::string> names = {"fifo", "socket", "to_fifo"};
    // A device node (the same as /dev/null) only root can make.
    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) names.push_back("null");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const mode_t type = modeOf(dir / name) & S_IFMT;
        AtomicFileSink sink;
        Result r = sink.open((dir / name).string());
        EXPECT_EQ(r.status, Status::IoError);
        EXPECT_EQ(r.systemError, kNotARegularFile);
        EXPECT_NE(r.message.find("not a regular file"), std::string::npos) << r.message;
        EXPECT_EQ(modeOf(dir / name) & S_IFMT, type);
    }
    EXPECT_EQ(velmoran::test::fileCount(dir), names.size());
    ::close(sock);
}

TEST(AtomicFileSink, ReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kShared = 100, kOther = 65534;
    fs::path dir = freshDir("sink_owner");
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    // Root keeps any owner, group and mode.
    const fs::path theirs = dir / "theirs.jpg";
    std::ofstream(theirs) << "old";
    ASSERT_EQ(::chown(theirs.c_str(), kNobody, kOther), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0600), 0);
    ASSERT_TRUE(writeFileAtomically(theirs.string(), "new", 3));
    Ownership o = ownershipOf(theirs);
    EXPECT_EQ(o.uid, kNobody);
    EXPECT_EQ(o.gid, kOther);
    EXPECT_EQ(o.mode, 0600u);
    EXPECT_EQ(readAll(theirs), "new");

    // A user who may not give files away keeps the group he belongs to, even
    // in a set-group-ID folder of another group.
    const fs::path shared = dir / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 02777), 0);
    const fs::path file = shared / "group.jpg";
    std::ofstream(file) << "old";
    ASSERT_EQ(::chown(file.c_str(), 0, kShared), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    const int status = inChild([&] {
        const gid_t groups[] = {kShared};
        if (::setgroups(1, groups) != 0 || ::setgid(kOther) != 0 || ::setuid(kNobody) != 0) return 3;
        return writeFileAtomically(file.string(), "mine", 4) ? 0 : 1;
    });
    ASSERT_EQ(status, 0);
    o = ownershipOf(file);
    EXPECT_EQ(o.uid, kNobody);
    EXPECT_EQ(o.gid, kShared);
    EXPECT_EQ(o.mode, 0664u);
    EXPECT_EQ(readAll(file), "mine");
}

TEST(AtomicFileSink, AStopRemovesTheTemporaryFilesOfAnyNumberOfSinks) {
    constexpr int kSinks = 64;
    fs::path dir = freshDir("sink_many");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGTERM, SIG_DFL);
        removeTemporaryFilesOnStopSignals();
        std::vector<std::unique_ptr<AtomicFileSink>> sinks;
        for (int i = 0; i < kSinks; ++i) {
            sinks.push_back(std::make_unique<AtomicFileSink>());
            if (!sinks.back()->open((dir / (std::to_string(i) + ".jpg")).string())) ::_exit(3);
        }
        (void)!::write(ready[1], "r", 1);
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(velmoran::test::fileCount(dir), std::size_t(kSinks));
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(velmoran::test::fileCount(dir), 0u);
}

TEST(AtomicFileSink, AFailureHalfWayGivesTheSystemsReason) {
    fs::path dir = freshDir("sink_full");
    const fs::path target = dir / "big.bmp";
    // Files may grow to 64 KB here: a 1 MB picture fails after the first
    // flush of the buffer, a small one at the commit.
    for (int side : {600, 40}) {
        SCOPED_TRACE(side);
        const int status = inChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::vector<std::uint32_t> pixels(std::size_t(side) * std::size_t(side * 4), 0x336699);
            const Raster raster{pixels.data(), side * 4, side, 0};
            const Result r = SaveAsBmp(raster, BmpOptions{24}, target.string());
            if (side == 40) return r ? 0 : 1;  // 19 KB fit
            return r.systemError == EFBIG && r.message.find(std::strerror(EFBIG)) != std::string::npos ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(velmoran::test::fileCount(dir), 1u);
}
