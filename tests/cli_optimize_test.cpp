// velmoran-cli optimize: smaller files with the same pixels, a file that
// would not shrink kept byte for byte, in place with mode and owner kept,
// folders with --recursive, and damaged files named and left alone.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/optimize_command.h"
#include "tests/support/cli_process.h"
#include "tests/support/libjpeg_reference.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;
using test::readBytes;
using test::runCli;
using test::writeBytes;

namespace {

// A JPEG file coded with libjpeg's standard Huffman tables: repacking makes it smaller.
QByteArray plainJpeg(int width, int height, int quality = 80) {
    return test::libjpegBytes(test::busyPicture(width, height),
                              [&](jpeg_compress_struct& c) { jpeg_set_quality(&c, quality, TRUE); });
}

class CliOptimize : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Names in the folder, hidden ones (left-over temporary files) included.
    QStringList names(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(CliOptimize, WritesTheSamePixelsInFewerBytes) {
    const QByteArray source = plainJpeg(120, 80);
    ASSERT_TRUE(writeBytes(path("in.jpg"), source));
    for (const QString& mode : {QString(), QStringLiteral("--progressive")}) {
        QStringList args = {"optimize", path("in.jpg"), path("out.jpg"), "--verbose"};
        if (!mode.isEmpty()) args << mode;
        const auto r = runCli(args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QByteArray out = readBytes(path("out.jpg"));
        EXPECT_LT(out.size(), source.size()) << mode.toStdString();
        EXPECT_EQ(test::libjpegCoefficients(out), test::libjpegCoefficients(source));
        EXPECT_EQ(QImage::fromData(out), QImage::fromData(source));
        EXPECT_TRUE(r.out.contains(QString::number(out.size()) + " bytes")) << r.out.toStdString();
        EXPECT_EQ(readBytes(path("in.jpg")), source) << "the source is left alone";
    }
}

TEST_F(CliOptimize, KeepsAFileThatWouldNotShrinkByteForByte) {
    ASSERT_TRUE(writeBytes(path("in.jpg"), plainJpeg(64, 48)));
    ASSERT_EQ(runCli({"optimize", path("in.jpg"), path("once.jpg")}).status, 0);
    const QByteArray once = readBytes(path("once.jpg"));
    // Repacking a repacked file gains nothing: the copy is the same file.
    const auto r = runCli({"optimize", path("once.jpg"), path("twice.jpg"), "--verbose"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readBytes(path("twice.jpg")), once);
    EXPECT_TRUE(r.out.contains("kept as it is")) << r.out.toStdString();
}

TEST_F(CliOptimize, InPlaceKeepsModeAndOwnerAndLeavesNoTemporaryFile) {
    const QByteArray source = plainJpeg(90, 70);
    const std::string file = path("photo.jpg").toStdString();
    ASSERT_TRUE(writeBytes(path("photo.jpg"), source));
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);

    const auto r = runCli({"optimize", "--in-place", path("photo.jpg")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("1 optimized")) << r.out.toStdString();
    const QByteArray out = readBytes(path("photo.jpg"));
    EXPECT_LT(out.size(), source.size());
    EXPECT_EQ(QImage::fromData(out), QImage::fromData(source));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    EXPECT_EQ(names(dir.path()), QStringList{"photo.jpg"});
}

TEST_F(CliOptimize, FoldersNeedRecursiveAndOnlyTheirJpegFilesAreTouched) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("tree/deeper"));
    const QByteArray jpeg = plainJpeg(48, 32);
    const QByteArray png = "\x89PNG not really";
    const QStringList jpegs = {"tree/A.JPG", "tree/deeper/b.jpeg"};
    for (const QString& name : jpegs) ASSERT_TRUE(writeBytes(path(name), jpeg));
    ASSERT_TRUE(writeBytes(path("tree/c.png"), png));
    ASSERT_TRUE(writeBytes(path("tree/deeper/notes.txt"), "text"));

    const auto refused = runCli({"optimize", "--in-place", path("tree")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains("--recursive")) << refused.err.toStdString();
    EXPECT_EQ(readBytes(path("tree/A.JPG")), jpeg);

    const auto r = runCli({"optimize", "--in-place", "--recursive", path("tree")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("2 optimized")) << r.out.toStdString();
    for (const QString& name : jpegs) EXPECT_LT(readBytes(path(name)).size(), jpeg.size()) << name.toStdString();
    EXPECT_EQ(readBytes(path("tree/c.png")), png);
    EXPECT_EQ(readBytes(path("tree/deeper/notes.txt")), QByteArray("text"));
}

TEST_F(CliOptimize, ADamagedFileIsNamedAndLeftAsItWas) {
    const QByteArray good = plainJpeg(64, 64);
    const QByteArray truncated = good.left(good.size() / 2);
    ASSERT_TRUE(writeBytes(path("good.jpg"), good));
    ASSERT_TRUE(writeBytes(path("cut.jpg"), truncated));

    const auto inPlace = runCli({"optimize", "--in-place", path("cut.jpg"), path("good.jpg"), path("missing.jpg")});
    EXPECT_EQ(inPlace.status, 1);
    EXPECT_TRUE(inPlace.err.contains("cut.jpg")) << inPlace.err.toStdString();
    EXPECT_TRUE(inPlace.err.contains("missing.jpg")) << inPlace.err.toStdString();
    EXPECT_EQ(readBytes(path("cut.jpg")), truncated);
    EXPECT_LT(readBytes(path("good.jpg")).size(), good.size()) << "the others are still done";

    const auto copy = runCli({"optimize", path("cut.jpg"), path("out.jpg")});
    EXPECT_EQ(copy.status, 1);
    EXPECT_FALSE(QFile::exists(path("out.jpg")));
}

TEST(OptimizeArguments, NamesAfterDoubleDashAreNotOptions) {
    std::string error;
    const auto r = cli::parseOptimizeArgs({"--in-place", "--", "-odd.jpg", "--strip"}, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->paths, (std::vector<std::string>{"-odd.jpg", "--strip"}));
    EXPECT_FALSE(r->strip);
    EXPECT_FALSE(cli::parseOptimizeArgs({"--in-place", "-odd.jpg"}, error)) << "without --, a dash starts an option";
}

TEST_F(CliOptimize, CommandLineMistakes) {
    const struct {
        QStringList args;
        const char* said;
    } cases[] = {
        {{"optimize"}, "IN and OUT"},
        {{"optimize", "a.jpg"}, "IN and OUT"},
        {{"optimize", "a.jpg", "b.jpg", "c.jpg"}, "IN and OUT"},
        {{"optimize", "--in-place"}, "at least one file"},
        {{"optimize", "a.jpg", "b.jpg", "--recursive"}, "--in-place"},
        {{"optimize", "a.jpg", "b.jpg", "--quality", "5"}, "unknown option"},
    };
    for (const auto& c : cases) {
        const auto r = runCli(c.args);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
    }
}

}  // namespace
