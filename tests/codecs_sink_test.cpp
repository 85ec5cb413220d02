#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
