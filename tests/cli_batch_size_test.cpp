// velmoran-cli batch with the smaller-file options: --max-size per file,
// --fit, --keep-metadata, and --skip-larger copying a source whose
// compressed file would be larger, byte for byte and told in the summary.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "tests/support/cli_process.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

class CliBatchSizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELMORAN_CLI"));
        ASSERT_TRUE(QDir(root.path()).mkdir("src") && QDir(root.path()).mkdir("dst"));
        ASSERT_TRUE(test::busyPicture(640, 480).save(src("busy.bmp")));                                      // 900 KB
        ASSERT_TRUE(test::writeBytes(src("wide.jpg"), test::jpegBytes(test::markedPicture(800, 300), 30)));
    }
    QString src(const QString& name = {}) const { return root.filePath("src/" + name); }
    QString dst(const QString& name = {}) const { return root.filePath("dst/" + name); }
    QTemporaryDir root;
};

TEST_F(CliBatchSizeTest, EveryFileWithinTheLargestSize) {
    const qint64 limit = 40 * 1024;
    test::CliOutcome o = test::runCli({"batch", src(), dst(), "--scale", "1", "--max-size", "40K"});
    ASSERT_EQ(o.status, 0) << qPrintable(o.err);
    EXPECT_EQ(o.out, "2 written, 0 skipped\n");
    for (const char* name : {"busy.bmp", "wide.jpg"}) {
        EXPECT_LE(QFile(dst(name)).size(), limit) << name;
        EXPECT_FALSE(QImage(dst(name)).isNull()) << name;
    }
    // The busy picture is the single picture's file at the quality found.
    test::CliOutcome single = test::runCli({"--verbose", "compress", src("busy.bmp"), root.filePath("one.jpg"), "--scale", "1",
                             "--max-size", "40K"});
    ASSERT_EQ(single.status, 0) << qPrintable(single.err);
    EXPECT_EQ(test::readBytes(dst("busy.bmp")), test::readBytes(root.filePath("one.jpg")));

    // Too small even for quality 1: that file is skipped and named.
    o = test::runCli({"batch", src(), dst(), "--scale", "1", "--max-size", "2K"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.err.contains("busy.bmp: skipped: even quality 1 gives")) << qPrintable(o.err);
}

TEST_F(CliBatchSizeTest, FitKeepsProportionsAndMetadataIsOnlyKeptWhenAsked) {
    ASSERT_TRUE(test::writeBytes(src("turned.jpg"), test::jpegBytes(test::markedPicture(60, 100), 90, 6)));
    test::CliOutcome o = test::runCli({"batch", src(), dst(), "--fit", "200x200", "--keep-metadata"});
    ASSERT_EQ(o.status, 0) << qPrintable(o.err);
    EXPECT_EQ(QImage(dst("busy.bmp")).size(), QSize(200, 150));
    EXPECT_EQ(QImage(dst("wide.jpg")).size(), QSize(200, 75));
    EXPECT_EQ(QImage(dst("turned.jpg")).size(), QSize(100, 60));  // upright: turned a quarter
    const QByteArray kept = test::readBytes(dst("turned.jpg"));
    EXPECT_TRUE(kept.contains("Exif"));

    o = test::runCli({"batch", src(), dst(), "--fit", "200x200"});
    ASSERT_EQ(o.status, 0) << qPrintable(o.err);
    EXPECT_FALSE(test::readBytes(dst("turned.jpg")).contains("Exif"));
}

TEST_F(CliBatchSizeTest, SkipLargerCopiesTheSourceUnchanged) {
    // At quality 100 and its own size a coarse JPEG grows; the BMPs shrink.
    ASSERT_TRUE(QFile::remove(src("wide.jpg")));
    ASSERT_TRUE(test::writeBytes(src("coarse.jpg"), test::jpegBytes(test::busyPicture(200, 150), 20)));
    test::CliOutcome o = test::runCli({"batch", src(), dst(), "--scale", "1", "--quality", "100", "--skip-larger"});
    ASSERT_EQ(o.status, 0) << qPrintable(o.err);
    EXPECT_EQ(o.out, "2 written (1 copied unchanged: compressed they would be larger), 0 skipped\n");
    EXPECT_EQ(test::readBytes(dst("coarse.jpg")), test::readBytes(src("coarse.jpg")));
    EXPECT_LT(QFile(dst("busy.bmp")).size(), QFile(src("busy.bmp")).size());
    EXPECT_FALSE(QImage(dst("busy.bmp")).isNull());

    // Without it the compressed file is written, larger or not.
    o = test::runCli({"batch", src(), dst(), "--scale", "1", "--quality", "100"});
    ASSERT_EQ(o.status, 0) << qPrintable(o.err);
    EXPECT_EQ(o.out, "2 written, 0 skipped\n");
    EXPECT_GT(QFile(dst("coarse.jpg")).size(), QFile(src("coarse.jpg")).size());
}

}  // namespace
