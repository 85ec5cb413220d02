// velmoran-cli with the perceptual score: compress --score and batch --score
// search the lowest quality reaching it, --verbose tells each file's score
// and the batch summary the median and lowest.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/support/cli_process.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

class CliScoreTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so a missing VELMORAN_CLI shows up as
    // one clear failure instead of many process errors. The src folder holds just these two
    // pictures, which is why the batch tests expect "2 written".
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELMORAN_CLI"));
        ASSERT_TRUE(QDir(root.path()).mkdir("src") && QDir(root.path()).mkdir("dst"));
        ASSERT_TRUE(test::photoLikePicture(300, 200, 31).save(src("photo.bmp")));
        ASSERT_TRUE(test::writeBytes(src("other.jpg"), test::jpegBytes(test::photoLikePicture(240, 240, 32), 95)));
    }
    // With no name this gives the folder itself, which is what batch takes; with a name it gives a
    // file inside it.
    QString src(const QString& name = {}) const { return root.filePath("src/" + name); }
    QString dst(const QString& name = {}) const { return root.filePath("dst/" + name); }
    QString path(const QString& name) const { return root.filePath(name); }
    // gtest builds a new fixture for each test, and QTemporaryDir removes its folder when
    // destroyed, so files written by one test are not seen by another.
    QTemporaryDir root;
};

TEST_F(CliScoreTest, CompressTakesTheLowestQualityReachingTheScore) {
    test::CliOutcome o =
        test::runCli({"--verbose", "compress", src("photo.bmp"), path("at80.jpg"), "--scale", "1", "--score", "80"});
    ASSERT_EQ(o.status, 0) << qPrintable(o.err);
    // Not anchored at the start, because the full path may come before the file name. The groups
    // are quality, score, size in bytes and number of encodes; the first three are checked below.
    const QRegularExpression line(R"(at80\.jpg: quality (\d+), score ([\d.]+), (\d+) bytes \((\d+) encodes\)\n$)");
    const auto match = line.match(o.out);
    ASSERT_TRUE(match.hasMatch()) << qPrintable(o.out);
    const int quality = match.captured(1).toInt();
    EXPECT_GE(match.captured(2).toDouble(), 80.0);
    EXPECT_EQ(match.captured(3).toLongLong(), QFile(path("at80.jpg")).size());

    // The same bytes as that quality given outright, whose score --verbose
    // tells too; a quality lower scores under 80.
    o = test::runCli({"--verbose", "compress", src("photo.bmp"), path("q.jpg"), "--scale", "1", "--quality",
                      QString::number(quality)});
    ASSERT_EQ(o.status, 0) << qPrintable(o.err);
    EXPECT_EQ(test::readBytes(path("q.jpg")), test::readBytes(path("at80.jpg")));
    // Compared as text with the comma after it, so the two runs must print the same figure to the
    // last digit.
    EXPECT_TRUE(o.out.contains(", score " + match.captured(2) + ",")) << qPrintable(o.out);
    // If the command refused quality - 1, there would be no score line and the match below would
    // fail, so the picture must need more than the lowest quality to reach 80.
    o = test::runCli({"--verbose", "compress", src("photo.bmp"), path("lower.jpg"), "--scale", "1", "--quality",
                      QString::number(quality - 1)});
    const auto lower = QRegularExpression(R"(score ([\d.]+))").match(o.out);
    ASSERT_TRUE(lower.hasMatch()) << qPrintable(o.out);
    // A true score of 79.97 is printed as 80.0, so a limit of exactly 80 would reject a correct
    // result; 80.05 lets 80.0 through and still fails on 80.1.
    EXPECT_LT(lower.captured(1).toDouble(), 80.05);  // printed to one decimal
}

TEST_F(CliScoreTest, OutOfReachWritesNothing) {
    // A score that cannot be reached ends with status 1, while options refused up front end with
    // status 2, as the next test expects. The output path must stay absent, even though encodes
    // may have been tried.
    const test::CliOutcome o = test::runCli({"compress", src("photo.bmp"), path("never.jpg"), "--score", "100"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.err.contains("never.jpg: even quality 100 scores")) << qPrintable(o.err);
    EXPECT_FALSE(QFile::exists(path("never.jpg")));
}

TEST_F(CliScoreTest, RefusesScoresItCannotTake) {
    // Values out of range or not a number, then options that conflict with a score search. The
    // lone "--score" lacks its value, and works as a case because the options are appended last,
    // leaving nothing after it to be taken as the value.
    const QStringList bad[] = {
        {"--score", "0"},   {"--score", "100.5"}, {"--score", "eighty"}, {"--score", "80", "--quality", "70"},
        {"--score", "80", "--max-size", "20K"}, {"--score", "80", "--format", "png"},
        {"--score", "80", "--format", "webp", "--lossless"}, {"--score"},
    };
    for (const QStringList& options : bad) {
        const test::CliOutcome c = test::runCli(QStringList{"compress", src("photo.bmp"), path("x.jpg")} + options);
        EXPECT_EQ(c.status, 2) << qPrintable(options.join(' ')) << qPrintable(c.err);
        // The same options must be refused by batch too, so a rule added to only one of the two
        // commands fails here.
        const test::CliOutcome b = test::runCli(QStringList{"batch", src(), dst(), "--scale", "1"} + options);
        EXPECT_EQ(b.status, 2) << qPrintable(options.join(' ')) << qPrintable(b.err);
    }
    EXPECT_FALSE(QFile::exists(path("x.jpg")));
}

// WebP, AVIF and JPEG XL are searched by their own quality: the file written
// is the one that quality gives outright, and batch writes the same; PNG
// and lossless files are refused with the reason.
TEST_F(CliScoreTest, OtherFormatsAreSearchedByTheirOwnQuality) {
    for (const QString format : {"webp", "avif", "jxl"}) {
        SCOPED_TRACE(format.toStdString());
        const QString out = path("at75." + format);
        test::CliOutcome o =
            test::runCli({"--verbose", "compress", src("photo.bmp"), out, "--scale", "2", "--score", "75"});
        ASSERT_EQ(o.status, 0) << qPrintable(o.err);
        // Left open after "bytes", since a searched file's line goes on with the count of encodes.
        const auto match = QRegularExpression(R"(: quality (\d+), score ([\d.]+), (\d+) bytes)").match(o.out);
        ASSERT_TRUE(match.hasMatch()) << qPrintable(o.out);
        EXPECT_GE(match.captured(2).toDouble(), 75.0);
        EXPECT_EQ(match.captured(3).toLongLong(), QFile(out).size());
        const QString same = path("same." + format);
        // Encoding again at the quality found must give identical bytes, so this relies on each
        // encoder giving the same output for the same input and settings.
        ASSERT_EQ(test::runCli({"compress", src("photo.bmp"), same, "--scale", "2", "--quality", match.captured(1)})
                      .status,
                  0);
        EXPECT_EQ(test::readBytes(same), test::readBytes(out));
    }
    // --verbose tells the score of a file at a quality given, or of a lossless one.
    const struct {
        QStringList options;
        QString line;
    } told[] = {
        {{"--quality", "40"}, R"(v\.webp: quality 40, score ([\d.]+), \d+ bytes\n$)"},
        {{"--lossless"}, R"(v\.webp: lossless, score (100\.0), \d+ bytes\n$)"},
    };
    for (const auto& t : told) {
        const test::CliOutcome v =
            test::runCli(QStringList{"--verbose", "compress", src("photo.bmp"), path("v.webp"), "--scale", "2"} +
                         t.options);
        ASSERT_EQ(v.status, 0) << qPrintable(v.err);
        EXPECT_TRUE(QRegularExpression(t.line).match(v.out).hasMatch()) << qPrintable(v.out);
    }

    // Scale and score match the webp pass of the loop above, which is what lets photo.webp be
    // compared with at75.webp below. The summary carries scores here without --verbose, because a
    // score was asked for.
    const test::CliOutcome b =
        test::runCli({"batch", src(), dst(), "--scale", "2", "--format", "webp", "--score", "75"});
    ASSERT_EQ(b.status, 0) << qPrintable(b.err);
    EXPECT_TRUE(b.out.startsWith("2 written, 0 skipped, score median ")) << qPrintable(b.out);
    EXPECT_EQ(test::readBytes(dst("photo.webp")), test::readBytes(path("at75.webp")));

    // No --format is given: png comes from the extension of the output path.
    const test::CliOutcome png = test::runCli({"compress", src("photo.bmp"), path("x.png"), "--score", "80"});
    EXPECT_EQ(png.status, 2);
    EXPECT_TRUE(png.err.startsWith("velmoran-cli compress: --score does not apply to png, which is always lossless"))
        << qPrintable(png.err);
    const test::CliOutcome lossless =
        test::runCli({"batch", src(), dst(), "--scale", "2", "--format", "jxl", "--lossless", "--score", "80"});
    EXPECT_EQ(lossless.status, 2);
    EXPECT_TRUE(lossless.err.startsWith("velmoran-cli batch: --score and --lossless exclude each other"))
        << qPrintable(lossless.err);
}

TEST_F(CliScoreTest, BatchSummaryGivesTheMedianAndLowestScore) {
    test::CliOutcome o = test::runCli({"batch", src(), dst(), "--scale", "1", "--score", "75"});
    ASSERT_EQ(o.status, 0) << qPrintable(o.err);
    // Anchored at both ends, so the summary must be the whole of the output. That also holds for
    // the --verbose runs below that reuse it.
    const QRegularExpression summary(R"(^2 written, 0 skipped, score median ([\d.]+), lowest ([\d.]+)\n$)");
    auto match = summary.match(o.out);
    ASSERT_TRUE(match.hasMatch()) << qPrintable(o.out);
    EXPECT_GE(match.captured(2).toDouble(), 75.0);
    EXPECT_GE(match.captured(1).toDouble(), match.captured(2).toDouble());
    // Each file is the one compress --score writes.
    ASSERT_EQ(test::runCli({"compress", src("photo.bmp"), path("one.jpg"), "--scale", "1", "--score", "75"}).status, 0);
    // Without --format the batch output keeps the name photo.bmp, yet its bytes must equal those
    // of the JPEG that compress writes.
    EXPECT_EQ(test::readBytes(dst("photo.bmp")), test::readBytes(path("one.jpg")));

    // Scores at a fixed quality only with --verbose; without, the summary
    // stays as it was.
    o = test::runCli({"--verbose", "batch", src(), dst(), "--scale", "2", "--quality", "40"});
    ASSERT_EQ(o.status, 0) << qPrintable(o.err);
    EXPECT_TRUE(summary.match(o.out).hasMatch()) << qPrintable(o.out);
    o = test::runCli({"batch", src(), dst(), "--scale", "2", "--quality", "40"});
    EXPECT_EQ(o.out, "2 written, 0 skipped\n");

    // Every lossy format's files are scored, decoded back by their own
    // library; lossless files keep every pixel and are not.
    const struct {
        QStringList options;
        bool scored;
    } formats[] = {
        {{"--format", "webp"}, true},
        {{"--format", "avif"}, true},
        {{"--format", "jxl"}, true},
        {{"--format", "webp", "--lossless"}, false},
        {{"--format", "png"}, false},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.options.join(' ').toStdString());
        QStringList args{"--verbose", "batch", src(), dst(), "--scale", "2"};
        // A quality is passed only to the lossy cases; the lossless ones run without one.
        if (f.scored) args << "--quality" << "40";
        o = test::runCli(args + f.options);
        ASSERT_EQ(o.status, 0) << qPrintable(o.err);
        if (f.scored) {
            const auto match = summary.match(o.out);
            ASSERT_TRUE(match.hasMatch()) << qPrintable(o.out);
            // With the lowest above 0 and the median below 100, a score left at zero, or one taken
            // by comparing the picture with itself, would fail.
            EXPECT_GT(match.captured(2).toDouble(), 0);
            EXPECT_LT(match.captured(1).toDouble(), 100);
        } else {
            EXPECT_EQ(o.out, "2 written, 0 skipped\n");
        }
    }
}

}  // namespace
