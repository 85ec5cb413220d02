// velmoran-cli as a process: what reaches stderr when a picture reader
// complains, and the --verbose flag that lets its complaints through.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <QDir>
#include <QFileInfo>

#include "tests/support/cli_process.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

TEST(CliProcess, ReadersComplaintsStayOffStderrUnlessVerbose) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELMORAN_CLI"));
    QTemporaryDir dir;
    QByteArray jpeg = test::jpegBytes(test::markedPicture(64, 48));
    const qsizetype dht = jpeg.indexOf("\xFF\xC4");
    ASSERT_GT(dht, 0);
    for (int i = 0; i < 16; ++i) jpeg[dht + 5 + i] = char(0xFF);  // bogus Huffman table
    const QString bad = dir.filePath("bad.jpg");
    ASSERT_TRUE(test::writeBytes(bad, jpeg));
    const QString out = dir.filePath("out.bmp");

    for (const QStringList& args : {QStringList{"info", bad}, QStringList{"convert", bad, out, "--format", "bmp"},
                                    QStringList{"compress", bad, dir.filePath("out.jpg")}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        test::CliOutcome o = test::runCli(args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err.count('\n'), 1) << o.err.toStdString();
        EXPECT_TRUE(o.err.startsWith("velmoran-cli " + args[0] + ": " + bad + ": the picture data is damaged"))
            << o.err.toStdString();
    }
    test::CliOutcome verbose = test::runCli({"--verbose", "info", bad});
    EXPECT_EQ(verbose.status, 1);
    EXPECT_TRUE(verbose.err.contains("Huffman")) << verbose.err.toStdString();
    EXPECT_TRUE(verbose.err.endsWith(bad + ": the picture data is damaged\n")) << verbose.err.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"bad.jpg"});
}

TEST(CliProcess, InfoOfAHugeCanvasReadsTheHeaderOnly) {
    // A PNG of 65 bytes declaring 15000 x 15000 pixels (900 MB
    // decoded) whose data could not be decoded: the size line shows that the
    // header was enough, and a bad header is still one line.
    QTemporaryDir dir;
    const QString canvas = dir.filePath("canvas.png"), bad = dir.filePath("bad.png");
    ASSERT_TRUE(test::writeBytes(canvas, test::pngDeclaring(15000, 15000)));
    ASSERT_TRUE(test::writeBytes(bad, test::pngDeclaring(40, 30, 7)));
    test::CliOutcome o = test::runCli({"info", canvas});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(o.out.toStdString(), "原图片大小： =0.06 KB  WxH = 15000 x15000\n");
    o = test::runCli({"info", bad});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err.toStdString(), ("velmoran-cli info: " + bad + ": the picture data is damaged\n").toStdString());
}

TEST(CliProcess, AMetafileClaimingAHugeRecordOpensInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
    // libwmf sets aside room for the largest record the header names: 4 GB
    // here, in a file of 200 bytes run with 1 GB of address space.
    QTemporaryDir dir;
    QByteArray wmf = test::tinyWmf();
    for (int i = 0; i < 4; ++i) wmf[22 + 12 + i] = char(i < 3 ? 0xFF : 0x7F);  // largest record, in words
    const QString in = dir.filePath("claim.wmf"), out = dir.filePath("claim.bmp");
    ASSERT_TRUE(test::writeBytes(in, wmf));
    QProcess sh;
    sh.start("/bin/sh", {"-c", "ulimit -v 1048576 && exec \"$0\" convert \"$1\" \"$2\" --format bmp",
                         qEnvironmentVariable("VELMORAN_CLI"), in, out});
    ASSERT_TRUE(sh.waitForFinished(60000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    EXPECT_EQ(QImage(out).size(), QSize(100, 50));
}

// The tiny WMF with "Hi" written on it (a TextOut record before the end),
// drawn with Qt's fonts.
QByteArray wmfWithText() {
    QByteArray wmf = test::tinyWmf();
    const QByteArray text("\x07\x00\x00\x00\x21\x05"  // 7 words, TextOut
                          "\x02\x00Hi"                     // length, string
                          "\x14\x00\x3C\x00",            // y 20, x 60
                          14);
    wmf.insert(wmf.size() - 6, text);  // before the end-of-file record
    const qsizetype words = 22 + 6;    // the header's size of the file in words
    const quint32 size = quint32(uchar(wmf[words])) | quint32(uchar(wmf[words + 1])) << 8;
    wmf[words] = char((size + 7) & 0xFF);
    wmf[words + 1] = char((size + 7) >> 8);
    return wmf;
}

// Fonts need a GUI application, which the commands make only when they draw
// a metafile (or, for batch, at the start): text is drawn whichever command reads it.
TEST(CliProcess, MetafileTextIsDrawnByEveryCommand) {
    QTemporaryDir dir;
    ASSERT_TRUE(test::writeBytes(dir.filePath("text.wmf"), wmfWithText()));
    const struct {
        QStringList args;
        QString out;
    } runs[] = {
        {{"convert", dir.filePath("text.wmf"), dir.filePath("c.png")}, dir.filePath("c.png")},
        {{"compress", dir.filePath("text.wmf"), dir.filePath("k.png"), "--scale", "1"}, dir.filePath("k.png")},
        {{"batch", dir.path(), dir.filePath("b"), "--scale", "1", "--format", "png", "--files-from", "-"},
         dir.filePath("b/text.png")},
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir("b"));
    for (const auto& r : runs) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        const test::CliOutcome o = test::runCli(r.args, "text.wmf\n");
        ASSERT_EQ(o.status, 0) << o.err.toStdString();
        // Dark pixels of the letters on the white right half.
        const QImage image = QImage(r.out).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), QSize(100, 50));
        int dark = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 50; x < 100; ++x) dark += qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(dark, 5);
    }
}

TEST(CliProcess, LibpngComplaintsStayOffStderrUnlessVerbose) {
    // Whole chunks with good checksums around image data that is no zlib
    // stream: only libpng itself finds the fault, and says so in its words.
    QTemporaryDir dir;
    QByteArray png = test::pngDeclaring(8, 8);
    const qsizetype idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    const QByteArray garbage("\x78\x9c\xff\xff\xff\xff\xff\xff", 8);
    png.replace(idat + 4, garbage.size(), garbage);
    quint32 crc = 0xFFFFFFFFu;
    for (char c : png.mid(idat, 4 + garbage.size())) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i) png[idat + 4 + garbage.size() + i] = char(crc >> (24 - 8 * i));
    const QString bad = dir.filePath("bad.png");
    ASSERT_TRUE(test::writeBytes(bad, png));
    const QString out = dir.filePath("out.bmp");
    test::CliOutcome o = test::runCli({"convert", bad, out, "--format", "bmp"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err.toStdString(), ("velmoran-cli convert: " + bad + ": the picture data is damaged\n").toStdString());
    o = test::runCli({"--verbose", "convert", bad, out, "--format", "bmp"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.err.contains("libpng error")) << o.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST(CliProcess, APhotoBeyondTheMemoryGivenIsNotEnoughMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
    // 20 megapixels need 80 MB of pixels, more than 150 MB of address space
    // leaves beside the program's libraries: not "damaged".
    QTemporaryDir dir;
    const QString in = dir.filePath("photo.jpg"), out = dir.filePath("photo.bmp");
    ASSERT_TRUE(test::writeBytes(in, test::jpegBytes(test::busyPicture(5472, 3648), 80)));
    QProcess sh;
    sh.start("/bin/sh", {"-c", "ulimit -v 150000 && exec \"$0\" convert \"$1\" \"$2\" --format bmp",
                         qEnvironmentVariable("VELMORAN_CLI"), in, out});
    ASSERT_TRUE(sh.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(sh.readAllStandardError());
    EXPECT_EQ(sh.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.endsWith(in + ": not enough memory\n")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

}  // namespace
