// velmoran-cli as a process: what reaches stderr when a picture reader
// complains, and the --verbose flag that lets its complaints through.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <QDir>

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

}  // namespace
