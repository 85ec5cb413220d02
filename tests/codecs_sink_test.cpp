#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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
}
