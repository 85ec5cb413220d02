// velmoran-cli compress and info: the new size and quality, and one line on
// stderr with no file touched for every mistake.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include <QColorSpace>
#include <QTransform>

#include "cli/commands.h"
#include "cli/compress_command.h"
#include "cli/info_command.h"
#include "imaging/exif_orientation.h"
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

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put16(QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void put32(QByteArray& b, quint32 v) { put16(b, quint16(v & 0xFFFF)), put16(b, quint16(v >> 16)); }
void entry(QByteArray& b, quint16 tag, quint16 type, quint32 count, quint32 value) {
    put16(b, tag), put16(b, type), put32(b, count), put32(b, value);
}

// A camera's EXIF block, little-endian: make, model and orientation 6 in the
// first directory, the date and pixel size in the EXIF directory, then a
// thumbnail directory and its (made-up) picture at the end.
QByteArray cameraExif() {
    const QByteArray make("TestMaker\0", 10), model("TestCam Model 7\0", 16), date("2024:05:06 07:08:09\0", 20),
        thumbnail("THUMBNAIL-PICTURE-BYTES");
    const quint32 ifd0 = 8, makeAt = ifd0 + 2 + 4 * 12 + 4, modelAt = makeAt + 10, exifAt = modelAt + 16,
                  dateAt = exifAt + 2 + 3 * 12 + 4, ifd1 = dateAt + 20, thumbAt = ifd1 + 2 + 2 * 12 + 4;
    QByteArray b("II*\0", 4);
    put32(b, ifd0);
    put16(b, 4);
    entry(b, 0x010F, 2, 10, makeAt);
    entry(b, 0x0110, 2, 16, modelAt);
    entry(b, 0x0112, 3, 1, 6);
    entry(b, 0x8769, 4, 1, exifAt);
    put32(b, ifd1);
    b += make + model;
    put16(b, 3);
    entry(b, 0x9003, 2, 20, dateAt);
    entry(b, 0xA002, 4, 1, 80);
    entry(b, 0xA003, 4, 1, 120);
    put32(b, 0);
    b += date;
    put16(b, 2);
    entry(b, 0x0201, 4, 1, thumbAt);
    entry(b, 0x0202, 4, 1, quint32(thumbnail.size()));
    put32(b, 0);
    b += thumbnail;
    return b;
}

// `jpeg` with an EXIF and an ICC marker right after its start marker.
QByteArray withMarkers(const QByteArray& jpeg, const QByteArray& exif, const QByteArray& icc) {
    auto segment = [](quint8 marker, const QByteArray& payload) {
        QByteArray s;
        s.append(char(0xFF)).append(char(marker));
        const int length = int(payload.size()) + 2;
        s.append(char(length >> 8)).append(char(length & 0xFF));
        return s + payload;
    };
    QByteArray iccPayload("ICC_PROFILE\0", 12);
    iccPayload.append(char(1)).append(char(1));
    return jpeg.left(2) + segment(0xE1, QByteArray("Exif\0\0", 6) + exif) + segment(0xE2, iccPayload + icc) +
           jpeg.mid(2);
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

TEST_F(CliCompressTest, MaxSizeTakesTheHighestQualityThatFits) {
    const QImage busy = test::busyPicture(320, 240);
    ASSERT_TRUE(busy.save(dir.filePath("busy.bmp")));
    const std::string out = path("limited.jpg");
    const std::size_t limit = 30 * 1024;
    Outcome o = run(cli::runCompress, {path("busy.bmp"), out, "--scale", "1", "--max-size", "30K"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(o.out.empty()) << "the quality only with --verbose";
    const qint64 written = QFile(dir.filePath("limited.jpg")).size();
    EXPECT_LE(written, qint64(limit));

    cli::setVerbose(true);
    o = run(cli::runCompress, {path("busy.bmp"), out, "--scale", "1", "--max-size", std::to_string(limit)});
    cli::setVerbose(false);
    ASSERT_EQ(o.status, 0) << o.err;
    const auto at = o.out.find("quality ");
    ASSERT_NE(at, std::string::npos) << o.out;
    const int quality = std::stoi(o.out.substr(at + 8));
    ASSERT_GE(quality, 1);
    ASSERT_LT(quality, 100);
    // The file is the one --quality gives, and the next quality is too large.
    for (int q : {quality, quality + 1}) {
        ASSERT_EQ(run(cli::runCompress, {path("busy.bmp"), path("q.jpg"), "--scale", "1", "--quality",
                                         std::to_string(q)})
                      .status,
                  0);
        if (q == quality)
            EXPECT_EQ(readFile(dir.filePath("q.jpg")), readFile(dir.filePath("limited.jpg")));
        else
            EXPECT_GT(QFile(dir.filePath("q.jpg")).size(), qint64(limit));
    }

    // Below the size of quality 1: nothing written, the reason names quality 1.
    o = run(cli::runCompress, {path("busy.bmp"), path("tiny.jpg"), "--scale", "1", "--max-size", "300"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("quality 1"), std::string::npos) << o.err;
    EXPECT_FALSE(QFile::exists(dir.filePath("tiny.jpg")));
}

TEST_F(CliCompressTest, FitKeepsTheProportionsAndNeverEnlarges) {
    ASSERT_TRUE(test::writeBytes(dir.filePath("wide.jpg"), test::jpegBytes(test::markedPicture(800, 300))));
    struct Case {
        const char* file;
        const char* box;
        QSize size;
    };
    const std::vector<Case> cases = {
        {"wide.jpg", "400x400", {400, 150}},
        {"wide.jpg", "1000x150", {400, 150}},
        {"portrait.jpg", "400x400", {150, 400}},  // 300 x 800
        {"portrait.jpg", "200x1000", {200, 533}},
        {"small.bmp", "400x400", {64, 48}},  // never enlarged
        {"small.bmp", "64x10", {13, 10}},
    };
    for (const Case& c : cases) {
        Outcome o = run(cli::runCompress, {path(c.file), path("fit.jpg"), "--fit", c.box});
        ASSERT_EQ(o.status, 0) << o.err;
        const QImage written(dir.filePath("fit.jpg"));
        EXPECT_EQ(written.size(), c.size) << c.file << " in " << c.box;
        if (c.size.height() >= 40) {  // upright (a tiny one is mostly blur)
            EXPECT_TRUE(test::near(written.pixelColor(1, 1), Qt::green)) << c.file << " in " << c.box;
        }
    }
}

TEST_F(CliCompressTest, KeepMetadataCopiesExifUprightAndTheColourProfile) {
    // The camera stored the picture turned: orientation 6 turns it upright.
    const QImage upright = test::markedPicture(120, 80);
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    ASSERT_FALSE(icc.isEmpty());
    ASSERT_TRUE(test::writeBytes(dir.filePath("camera.jpg"), withMarkers(test::jpegBytes(stored), cameraExif(), icc)));

    ASSERT_EQ(run(cli::runCompress, {path("camera.jpg"), path("kept.jpg"), "--scale", "2", "--keep-metadata"}).status,
              0);
    const QByteArray kept = readFile(dir.filePath("kept.jpg"));
    EXPECT_TRUE(kept.contains("TestCam Model 7"));
    EXPECT_TRUE(kept.contains("2024:05:06 07:08:09"));
    EXPECT_FALSE(kept.contains("THUMBNAIL-PICTURE-BYTES"));
    EXPECT_EQ(jpegExifOrientation(reinterpret_cast<const std::uint8_t*>(kept.constData()), std::size_t(kept.size())),
              1);
    const QImage keptImage = QImage::fromData(kept);
    EXPECT_EQ(keptImage.colorSpace().iccProfile(), icc);
    EXPECT_EQ(keptImage.size(), QSize(60, 40));
    EXPECT_TRUE(test::near(keptImage.pixelColor(2, 2), Qt::green)) << "upright";

    ASSERT_EQ(run(cli::runCompress, {path("camera.jpg"), path("plain.jpg"), "--scale", "2"}).status, 0);
    const QByteArray plain = readFile(dir.filePath("plain.jpg"));
    EXPECT_FALSE(plain.contains("Exif"));
    EXPECT_FALSE(plain.contains("ICC_PROFILE"));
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
        {{in, out, "--fit", "640x480", "--scale", "2"}, 2, "--fit"},
        {{in, out, "--fit", "0x480"}, 2, "--fit"},
        {{in, out, "--max-size", "0"}, 2, "--max-size"},
        {{in, out, "--max-size", "12.5K"}, 2, "--max-size"},
        {{in, out, "--max-size", "200KB"}, 2, "--max-size"},
        {{in, out, "--max-size", "200K", "--quality", "50"}, 2, "--max-size"},
        {{in, out, "--max-size", "300"}, 1, "quality 1"},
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
