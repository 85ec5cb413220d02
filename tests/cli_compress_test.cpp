// velmoran-cli compress and info: the new size and quality, and one line on
// stderr with no file touched for every mistake.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include "cli/compress_command.h"
#include "cli/info_command.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;
using velmoran::cli::Args;

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run(int (*command)(const Args&), const Args& args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = command(args);
    std::string out = testing::internal::GetCapturedStdout();
    return {status, out, testing::internal::GetCapturedStderr()};
}

class CliCompressTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::writeBytes(dir.filePath("portrait.jpg"), test::jpegBytes(test::markedPicture(300, 800))));
        ASSERT_TRUE(test::markedPicture(64, 48).save(dir.filePath("small.bmp")));
    }
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    QTemporaryDir dir;
};

TEST_F(CliCompressTest, WritesTheNewSizeAtTheQuality) {
    struct Case {
        Args options;
        QSize size;
    };
    const std::vector<Case> cases = {
        {{}, {60, 160}},  // scale 5 as the window starts
        {{"--scale", "1"}, {300, 800}},
        {{"--scale", "10", "--quality", "90"}, {30, 80}},
        {{"--size", "640x480"}, {640, 480}},
    };
    for (const Case& c : cases) {
        Args args = {path("portrait.jpg"), path("out.jpg")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Outcome o = run(cli::runCompress, args);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(o.err.empty());
        QImage written(dir.filePath("out.jpg"));
        EXPECT_EQ(written.size(), c.size);
        EXPECT_TRUE(test::near(written.pixelColor(2, 2), Qt::green));
    }
    qint64 sizes[2];
    for (int i : {0, 1}) {
        ASSERT_EQ(run(cli::runCompress, {path("portrait.jpg"), path("q.jpg"), "--quality", i ? "100" : "1"}).status, 0);
        sizes[i] = QFile(dir.filePath("q.jpg")).size();
    }
    EXPECT_GT(sizes[1], sizes[0]);
}

TEST_F(CliCompressTest, ProgressiveScansHoldTheSamePixels) {
    ASSERT_EQ(run(cli::runCompress, {path("portrait.jpg"), path("base.jpg"), "--scale", "2"}).status, 0);
    ASSERT_EQ(run(cli::runCompress, {path("portrait.jpg"), path("prog.jpg"), "--scale", "2", "--progressive"}).status,
              0);
    QFile base(dir.filePath("base.jpg")), prog(dir.filePath("prog.jpg"));
    ASSERT_TRUE(base.open(QIODevice::ReadOnly) && prog.open(QIODevice::ReadOnly));
    const QByteArray baseBytes = base.readAll(), progBytes = prog.readAll();
    EXPECT_TRUE(progBytes.contains(QByteArray("\xFF\xC2", 2)));
    EXPECT_FALSE(baseBytes.contains(QByteArray("\xFF\xC2", 2)));
    EXPECT_EQ(QImage::fromData(progBytes), QImage::fromData(baseBytes));
}

TEST_F(CliCompressTest, MistakesGiveOneLineAndLeaveOutAlone) {
    ASSERT_TRUE(test::writeBytes(dir.filePath("keep.jpg"), "old"));
    ASSERT_TRUE(test::writeBytes(dir.filePath("notes.jpg"), "just text"));
    struct Case {
        Args args;
        int status;
        std::string named;  // the file the message names
    };
    const std::string in = path("portrait.jpg"), out = path("keep.jpg");
    const std::vector<Case> cases = {
        {{path("missing.jpg"), out}, 1, path("missing.jpg")},
        {{path("notes.jpg"), out}, 1, path("notes.jpg")},
        {{in, path("no/such/dir/a.jpg")}, 1, path("no/such/dir/a.jpg")},
        {{in, out, "--scale", "0"}, 2, "--scale"},
        {{in, out, "--scale", "11"}, 2, "--scale"},
        {{in, out, "--size", "0x480"}, 2, "--size"},
        {{in, out, "--size", "640"}, 2, "--size"},
        {{in, out, "--size", "30001x480"}, 2, "--size"},
        {{in, out, "--size", "30000x30000"}, 2, "--size"},
        {{in, out, "--quality", "101"}, 2, "--quality"},
        {{in, out, "--quality"}, 2, "--quality"},
        {{in, out, "--scale", "2", "--size", "5x5"}, 2, "--scale"},
        {{in}, 2, "IN and OUT"},
        {{in, out, "--bogus"}, 2, "--bogus"},
    };
    for (const Case& c : cases) {
        Outcome o = run(cli::runCompress, c.args);
        SCOPED_TRACE(o.err);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
        EXPECT_NE(o.err.find(c.named), std::string::npos);
        QFile kept(dir.filePath("keep.jpg"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("old"));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("no")));
}

TEST_F(CliCompressTest, InfoPrintsTheSizeLine) {
    ASSERT_EQ(QFile(dir.filePath("small.bmp")).size(), 9270);  // 24-bit rows of 192 bytes
    Outcome o = run(cli::runInfo, {path("small.bmp")});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "原图片大小： =9.05 KB  WxH = 64 x48\n");

    o = run(cli::runInfo, {path("missing.bmp")});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(path("missing.bmp")), std::string::npos);
    EXPECT_EQ(run(cli::runInfo, {}).status, 2);
}

}  // namespace
