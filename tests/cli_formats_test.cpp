// velmoran-cli writing WebP, AVIF, JPEG XL and PNG: the format chosen by
// --format or OUT's extension, batch naming and skipping, the size limit, the
// lossless mode, and the option mistakes refused before anything is written.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

#include "encoders/encode.h"
#include "tests/support/cli_process.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

// The format a file's first bytes announce.
QString formatOf(const QByteArray& file) {
    if (file.startsWith("\xFF\xD8\xFF")) return "jpg";
    if (file.startsWith("RIFF") && file.mid(8, 4) == "WEBP") return "webp";
    if (file.mid(4, 8) == "ftypavif") return "avif";
    if (file.startsWith("\xFF\x0A") || file.startsWith(QByteArray("\0\0\0\x0cJXL ", 8))) return "jxl";
    if (file.startsWith("\x89PNG")) return "png";
    return "unknown";
}

// The picture as the format's reference decoder gives it back.
QImage decodedByReference(const QString& path, const QString& format, const QString& scratch) {
    if (format == "jpg" || format == "png") return QImage(path, format.toLatin1().constData());
    const QString out = scratch + "/decoded.png";
    QFile::remove(out);
    QProcess tool;
    if (format == "webp") tool.start("dwebp", {path, "-o", out});
    if (format == "avif") tool.start("avifdec", {path, out});
    if (format == "jxl") tool.start("djxl", {path, out});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return QImage();
    return QImage(out);
}

// The marked picture with noise over it, as a photo has: its PNG is larger
// than its JPEG, and its files grow with the quality all the way up.
QImage noisyPhoto(int width, int height) {
    QImage image = test::markedPicture(width, height);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 27) - 16;
            auto add = [n](int c) { return std::clamp(c + n, 0, 255); };
            row[x] = qRgb(add(qRed(row[x])), add(qGreen(row[x])), add(qBlue(row[x])));
        }
    }
    return image;
}

// The same pixels, whatever colour space the reader attached.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row)
        if (std::memcmp(x.constScanLine(row), y.constScanLine(row), std::size_t(x.width()) * 4) != 0) return false;
    return true;
}

class CliFormatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELMORAN_CLI"));
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::writeBytes(path("photo.jpg"), test::jpegBytes(noisyPhoto(160, 120), 90, 8)));
        ASSERT_TRUE(test::markedPicture(70, 90).save(path("tall.bmp")));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(CliFormatsTest, CompressWritesTheFormatAskedForOrNamed) {
    struct Case {
        QString out;
        QStringList options;
        QString format;
    };
    const Case cases[] = {
        {"a.webp", {}, "webp"},
        {"a.AVIF", {}, "avif"},
        {"a.jxl", {}, "jxl"},
        {"a.png", {}, "png"},
        {"a.jpeg", {}, "jpg"},
        {"a.bin", {"--format", "webp"}, "webp"},
        {"b.webp", {"--format", "png"}, "png"},  // the option wins over the extension
        {"a.dat", {}, "jpg"},                    // no known extension: JPEG as ever
        {"c.webp", {"--lossless", "--effort", "1"}, "webp"},
        {"c.jxl", {"--lossless"}, "jxl"},
        {"d.avif", {"--quality", "90", "--effort", "10"}, "avif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.out + " " + c.options.join(' ')).toStdString());
        const test::CliOutcome o =
            test::runCli(QStringList{"compress", path("photo.jpg"), path(c.out), "--size", "64x48"} + c.options);
        ASSERT_EQ(o.status, 0) << o.err.toStdString();
        EXPECT_EQ(formatOf(test::readBytes(path(c.out))), c.format);
        const QImage back = decodedByReference(path(c.out), c.format, dir.path());
        EXPECT_EQ(back.size(), QSize(64, 48));
    }
}

// --lossless keeps every pixel: the decoded file equals the picture.
TEST_F(CliFormatsTest, LosslessGivesThePixelsBackExactly) {
    const QImage source(path("tall.bmp"));
    for (const QString format : {"webp", "jxl", "png"}) {
        SCOPED_TRACE(format.toStdString());
        const QString out = path("exact." + format);
        QStringList args{"compress", path("tall.bmp"), out, "--scale", "1"};
        if (format != "png") args << "--lossless";
        const test::CliOutcome o = test::runCli(args);
        ASSERT_EQ(o.status, 0) << o.err.toStdString();
        EXPECT_TRUE(samePixels(decodedByReference(out, format, dir.path()), source));
    }
}

// Our files decode to the same pixels as the libraries' own tools write at
// the settings our quality and default effort stand for (the help's table),
// from the same PNG: the same encoder calls, whatever metadata differs.
TEST_F(CliFormatsTest, FilesDecodeAsTheLibrariesToolsWriteThemAtTheSameSettings) {
    using namespace velmoran::encoders;
    ASSERT_TRUE(noisyPhoto(150, 110).save(path("photo.png"), "PNG"));
    const int q = 60;
    const QString n = QString::number(q);
    struct Case {
        QString format;
        QStringList ours;
        QString tool;
        QStringList toolArgs;  // before the input and output
    };
    const Case cases[] = {
        {"webp", {"--quality", n}, "cwebp",
         {"-quiet", "-q", n, "-m", QString::number(webpMethod(defaultEffort(Format::Webp)))}},
        {"webp", {"--lossless"}, "cwebp",
         {"-quiet", "-lossless", "-exact", "-z", QString::number(defaultEffort(Format::Webp) - 1)}},
        {"avif", {"--quality", n}, "avifenc",
         {"--min", QString::number(avifQuantizer(q)), "--max", QString::number(avifQuantizer(q)), "-s",
          QString::number(avifSpeed(defaultEffort(Format::Avif))), "-y", "420", "-j", "1"}},
        {"jxl", {"--quality", n}, "cjxl",
         {"-d", QString::number(jxlDistance(q)), "-e", QString::number(jxlEffort(defaultEffort(Format::Jxl)))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.format + " " + c.ours.join(' ')).toStdString());
        const QString ours = path("ours." + c.format), theirs = path("tool." + c.format);
        const test::CliOutcome o = test::runCli(QStringList{"convert", path("photo.png"), ours} + c.ours);
        ASSERT_EQ(o.status, 0) << o.err.toStdString();
        QProcess tool;
        QStringList args = c.toolArgs;
        args << path("photo.png");
        if (c.tool == "cwebp") args << "-o";
        tool.start(c.tool, args << theirs);
        ASSERT_TRUE(tool.waitForFinished(60000) && tool.exitCode() == 0) << tool.readAllStandardError().toStdString();
        const QImage mine = decodedByReference(ours, c.format, dir.path());
        ASSERT_FALSE(mine.isNull());
        EXPECT_TRUE(samePixels(mine, decodedByReference(theirs, c.format, dir.path())));
    }
}

// convert writes today's formats at the picture's own size; lossless ones exactly.
TEST_F(CliFormatsTest, ConvertWritesTodaysFormats) {
    struct Case {
        QString out;
        QStringList options;
        QString format;
        bool exact;
    };
    const Case cases[] = {
        {"t.webp", {"--lossless"}, "webp", true},
        {"t.jxl", {"--lossless", "--effort", "2"}, "jxl", true},
        {"t.png", {}, "png", true},
        {"t.avif", {"--quality", "60"}, "avif", false},
        {"t.bin", {"--format", "webp", "--quality", "90"}, "webp", false},
    };
    const QImage source(path("tall.bmp"));
    for (const Case& c : cases) {
        SCOPED_TRACE((c.out + " " + c.options.join(' ')).toStdString());
        const test::CliOutcome o = test::runCli(QStringList{"convert", path("tall.bmp"), path(c.out)} + c.options);
        ASSERT_EQ(o.status, 0) << o.err.toStdString();
        EXPECT_EQ(formatOf(test::readBytes(path(c.out))), c.format);
        const QImage back = decodedByReference(path(c.out), c.format, dir.path());
        EXPECT_EQ(back.size(), source.size());
        if (c.exact) {
            EXPECT_TRUE(samePixels(back, source));
        }
    }
    struct Refusal {
        QStringList args;
        QString errStart;
    };
    const Refusal refusals[] = {
        {{"t.bmp", "--lossless"}, "velmoran-cli convert: --lossless and --effort apply to webp, avif, jxl and png"},
        {{"t.avif", "--lossless"}, "velmoran-cli convert: --lossless applies to webp, jxl and png, not avif"},
        {{"t.png", "--quality", "80"}, "velmoran-cli convert: --quality does not apply to png"},
        {{"t.webp", "--quality", "0"}, "velmoran-cli convert: --quality must be a whole number from 1 to 100"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        const test::CliOutcome o = test::runCli(QStringList{"convert", path("tall.bmp"), path("r-" + r.args[0])} +
                                                r.args.mid(1));
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.err.startsWith(r.errStart)) << o.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("r-" + r.args[0])));
    }
}

// Transparency goes through: an RGBA PNG shrunk or kept at its size comes
// back from WebP, AVIF, JPEG XL and PNG with its clear and opaque parts, and
// JPEG has the clear part white.
TEST_F(CliFormatsTest, TransparencyIsKeptByTheFormatsThatHoldIt) {
    QImage rgba(64, 48, QImage::Format_ARGB32);  // opaque red left, clear right, half-clear blue band below
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            rgba.setPixel(x, y, y >= 40 ? qRgba(0, 0, 255, 128) : x < 32 ? qRgba(255, 0, 0, 255) : qRgba(0, 200, 0, 0));
    ASSERT_TRUE(rgba.save(path("clear.png"), "PNG"));
    struct Case {
        QStringList args;  // after IN; OUT is the first
        QString format;
        QSize size;
    };
    const Case cases[] = {
        {{"s.webp", "--scale", "2"}, "webp", {32, 24}},
        {{"s.avif", "--scale", "2"}, "avif", {32, 24}},
        {{"s.jxl", "--scale", "2"}, "jxl", {32, 24}},
        {{"s.png", "--scale", "2"}, "png", {32, 24}},
        {{"own.webp", "--scale", "1", "--lossless"}, "webp", {64, 48}},
        {{"fit.png", "--fit", "40x40"}, "png", {40, 30}},
        {{"s.jpg", "--scale", "2", "--quality", "95"}, "jpg", {32, 24}},
    };
    for (const Case& c : cases) {
        for (const QString command : {"compress", "convert"}) {
            if (command == "convert" && c.args.size() > 1 && c.args[2] != "1") continue;  // convert keeps the size
            SCOPED_TRACE((command + " " + c.args.join(' ')).toStdString());
            QStringList args{command, path("clear.png"), path(c.args[0])};
            args += command == "convert" ? c.args.mid(3) : c.args.mid(1);
            const test::CliOutcome o = test::runCli(args);
            ASSERT_EQ(o.status, 0) << o.err.toStdString();
            const QImage back =
                decodedByReference(path(c.args[0]), c.format, dir.path()).convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(back.size(), c.size);
            const int w = back.width(), h = back.height();
            const QRgb opaque = back.pixel(w / 8, h / 4), clear = back.pixel(w - 1 - w / 8, h / 4),
                       band = back.pixel(w / 2, h - 1);
            EXPECT_GT(qAlpha(opaque), 245);
            EXPECT_GT(qRed(opaque), 230);
            if (c.format == "jpg") {
                EXPECT_GT(qGray(clear), 240) << "clear part on white";
                EXPECT_NEAR(qRed(band), 127, 20);  // half blue over white
                EXPECT_GT(qBlue(band), 230);
            } else {
                EXPECT_LT(qAlpha(clear), 8);
                EXPECT_NEAR(qAlpha(band), 128, 12);
                EXPECT_GT(qBlue(band), 230);
                EXPECT_LT(qRed(band), 60) << "not paled by white (127): " << std::hex << band;
            }
        }
    }
    // batch keeps it too.
    ASSERT_TRUE(QDir(dir.path()).mkpath("in") && QDir(dir.path()).mkpath("out"));
    ASSERT_TRUE(QFile::copy(path("clear.png"), path("in/clear.png")));
    const test::CliOutcome o =
        test::runCli({"batch", path("in"), path("out"), "--scale", "2", "--format", "png"});
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    const QImage back = QImage(path("out/clear.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(back.size(), QSize(32, 24));
    EXPECT_EQ(qAlpha(back.pixel(28, 4)), 0);
    EXPECT_EQ(back.pixel(2, 4), qRgba(255, 0, 0, 255));
}

// Writing today's formats keeps convert's safety: the input is not replaced
// unless asked, and standard output gets the whole file.
TEST_F(CliFormatsTest, ConvertToTodaysFormatsGuardsTheInputAndWritesStandardOutput) {
    ASSERT_EQ(test::runCli({"convert", path("tall.bmp"), path("same.webp"), "--lossless"}).status, 0);
    const QByteArray before = test::readBytes(path("same.webp"));
    const test::CliOutcome refused = test::runCli({"convert", path("same.webp"), path("same.webp")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.indexOf("same.webp"), -1) << refused.err.toStdString();
    EXPECT_EQ(test::readBytes(path("same.webp")), before);
    EXPECT_EQ(test::runCli({"convert", path("same.webp"), path("same.webp"), "--quality", "40",
                            "--overwrite-originals"}).status, 0);
    EXPECT_NE(test::readBytes(path("same.webp")), before);

    QProcess shell;
    shell.setStandardOutputFile(path("piped.png"));
    shell.start(qEnvironmentVariable("VELMORAN_CLI"), {"convert", path("tall.bmp"), "-", "--format", "png"});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0);
    EXPECT_TRUE(samePixels(QImage(path("piped.png"), "png"), QImage(path("tall.bmp"))));
}

TEST_F(CliFormatsTest, MistakesAreRefusedAndNothingIsWritten) {
    struct Case {
        QStringList args;
        QString errStart;
    };
    const QString in = path("photo.jpg");
    const Case cases[] = {
        {{"compress", in, path("x.webp"), "--format", "gif"}, "velmoran-cli compress: unknown format 'gif'"},
        {{"compress", in, path("x.avif"), "--lossless"}, "velmoran-cli compress: --lossless applies to webp, jxl and png, not avif"},
        {{"compress", in, path("x.jpg"), "--lossless"}, "velmoran-cli compress: --lossless applies to webp, jxl and png, not jpg"},
        {{"compress", in, path("x.webp"), "--progressive"}, "velmoran-cli compress: --progressive applies to jpg only"},
        {{"compress", in, path("x.png"), "--quality", "50"}, "velmoran-cli compress: --quality does not apply to png"},
        {{"compress", in, path("x.webp"), "--quality", "50", "--lossless"}, "velmoran-cli compress: --quality and --lossless exclude"},
        {{"compress", in, path("x.webp"), "--effort", "0"}, "velmoran-cli compress: --effort must be a whole number from 1 to 10"},
        {{"compress", in, path("x.webp"), "--effort", "11"}, "velmoran-cli compress: --effort must be a whole number from 1 to 10"},
        {{"compress", in, path("x.webp"), "--format"}, "velmoran-cli compress: --format needs a value"},
        {{"batch", dir.path(), path("x"), "--scale", "2", "--format", "bmp"}, "velmoran-cli batch: unknown format 'bmp'"},
        {{"batch", dir.path(), path("x"), "--scale", "2", "--format", "avif", "--lossless"}, "velmoran-cli batch: --lossless applies"},
    };
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const test::CliOutcome o = test::runCli(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.err.startsWith(c.errStart)) << o.err.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// The highest quality within the limit: its file fits, the next one's does not.
TEST_F(CliFormatsTest, MaxSizeFindsTheHighestQualityThatFits) {
    for (const QString format : {"webp", "avif", "jxl"}) {
        SCOPED_TRACE(format.toStdString());
        const QString out = path("limit." + format);
        const test::CliOutcome o =
            test::runCli({"compress", path("photo.jpg"), out, "--scale", "1", "--max-size", "2K", "--verbose"});
        ASSERT_EQ(o.status, 0) << o.err.toStdString();
        EXPECT_LE(test::readBytes(out).size(), 2048);
        const int quality = o.out.section("quality ", 1).section(',', 0, 0).toInt();
        ASSERT_GE(quality, 1);
        ASSERT_LT(quality, 100);
        const QString next = path("next." + format);
        ASSERT_EQ(test::runCli({"compress", path("photo.jpg"), next, "--scale", "1", "--quality",
                                QString::number(quality + 1)}).status, 0);
        EXPECT_GT(test::readBytes(next).size(), 2048);
    }
    // PNG has no quality to lower: a file too large is not written.
    const test::CliOutcome png = test::runCli({"compress", path("photo.jpg"), path("big.png"), "--scale", "1", "--max-size", "1K"});
    EXPECT_EQ(png.status, 1);
    EXPECT_TRUE(png.err.contains("the lossless file has")) << png.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("big.png")));
}

TEST_F(CliFormatsTest, BatchNamesFilesByTheFormatAndCopiesUnderTheSourceName) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("dst"));
    const test::CliOutcome o = test::runCli({"batch", dir.path(), path("dst"), "--scale", "2", "--format", "webp",
                                             "--quality", "70", "--jobs", "2"});
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(QDir(path("dst")).entryList(QDir::Files), (QStringList{"photo.webp", "tall.webp"}));
    for (const QString name : {"photo.jpg", "tall.bmp"}) {
        const QString single = path("single.webp");
        ASSERT_EQ(test::runCli({"compress", path(name), single, "--scale", "2", "--quality", "70"}).status, 0);
        EXPECT_EQ(test::readBytes(path("dst/" + QFileInfo(name).completeBaseName() + ".webp")),
                  test::readBytes(single)) << qPrintable(name);
    }
    // A PNG of a photo is larger than its JPEG: --skip-larger copies the JPEG
    // under its own name rather than as a JPEG called .png.
    ASSERT_TRUE(QDir(dir.path()).mkdir("png"));
    const test::CliOutcome p = test::runCli({"batch", dir.path(), path("png"), "--scale", "1", "--format", "png",
                                             "--skip-larger", "--files-from", "-"}, "photo.jpg\n");
    ASSERT_EQ(p.status, 0) << p.err.toStdString();
    EXPECT_EQ(QDir(path("png")).entryList(QDir::Files), QStringList{"photo.jpg"});
    EXPECT_EQ(test::readBytes(path("png/photo.jpg")), test::readBytes(path("photo.jpg")));
}

TEST_F(CliFormatsTest, KeepMetadataCarriesTheExifIntoEveryFormat) {
    struct Case {
        QString format;
        QByteArray marker;
    };
    const Case cases[] = {{"webp", "EXIF"}, {"avif", "Exif"}, {"jxl", "Exif"}, {"png", "eXIf"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        const QString with = path("with." + c.format), without = path("without." + c.format);
        ASSERT_EQ(test::runCli({"compress", path("photo.jpg"), with, "--keep-metadata"}).status, 0);
        ASSERT_EQ(test::runCli({"compress", path("photo.jpg"), without}).status, 0);
        EXPECT_TRUE(test::readBytes(with).contains(c.marker));
        EXPECT_FALSE(test::readBytes(without).contains(c.marker));
    }
}

}  // namespace
