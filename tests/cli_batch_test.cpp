// velmoran-cli batch as a process: the single picture's bytes, the exit
// statuses, the refusal to replace originals unasked, and source lists.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "tests/support/cli_process.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

// Runs velmoran-cli batch on a temporary tree and compares exit status, the text on both outputs
// and the files left behind. SetUp gives a test three source pictures and an empty dst. No
// expected bytes are stored: they come from a compress run over the same source with matching
// options. Folders are judged by namesIn, which lists one folder's files in name order, hidden
// ones included, so that a leftover temporary shows up as an extra name.
QStringList namesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

class CliBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELMORAN_CLI"));
        ASSERT_TRUE(QDir(root.path()).mkdir("src") && QDir(root.path()).mkdir("dst"));
        ASSERT_TRUE(test::writeBytes(src("wide.jpg"), test::jpegBytes(test::markedPicture(1800, 700), 90, 8)));
        ASSERT_TRUE(test::markedPicture(70, 90).save(src("tall.bmp")));
        // The upper-case extension must be recognised in a folder, and the output keeps the name
        // as it is: the tests expect anim.GIF in DST although a JPEG is written.
        ASSERT_TRUE(test::writeBytes(src("anim.GIF"), test::twoFrameGif(40, 30)));
    }
    QString src(const QString& name = {}) const { return root.filePath("src/" + name); }
    QString dst(const QString& name = {}) const { return root.filePath("dst/" + name); }
    QTemporaryDir root;
};

TEST_F(CliBatchTest, WritesTheBytesOfTheSinglePictureCompress) {
    struct Case {
        QStringList options;
        QStringList compressOptions;
    };
    // The first case leaves --quality out of batch and gives 50 to compress, which pins the
    // default. The second takes an upper-case X in the size. One job or three must not change the
    // bytes.
    const Case cases[] = {
        {{"--size", "320x200"}, {"--size", "320x200", "--quality", "50"}},
        {{"--size", "33X500", "--quality", "85", "--jobs", "1"}, {"--size", "33x500", "--quality", "85"}},
        {{"--scale", "3", "--quality", "20", "--jobs", "3"}, {"--scale", "3", "--quality", "20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        // dst is not emptied between the cases, so from the second on the earlier outputs are
        // replaced, which needs no option.
        test::CliOutcome o = test::runCli(QStringList{"batch", src(), dst()} + c.options);
        EXPECT_EQ(o.status, 0) << o.err.toStdString();
        EXPECT_EQ(o.err, QString());  // stderr is not a terminal: no bar
        EXPECT_EQ(o.out, "3 written, 0 skipped\n");
        EXPECT_EQ(namesIn(dst()), (QStringList{"anim.GIF", "tall.bmp", "wide.jpg"}));
        for (const QString& name : namesIn(dst())) {
            const QString single = root.filePath("single.jpg");
            // single.jpg is reused for the next name. Were a failed compress let through, the
            // comparison would read the previous picture's bytes.
            ASSERT_EQ(test::runCli(QStringList{"compress", src(name), single} + c.compressOptions).status, 0);
            EXPECT_EQ(test::readBytes(dst(name)), test::readBytes(single)) << qPrintable(name);
        }
    }
}

TEST_F(CliBatchTest, ExitStatusesAndRefusals) {
    ASSERT_TRUE(test::writeBytes(src("broken.jpg"), "no picture"));
    struct Case {
        QStringList args;
        int status;
        QString errStart;
    };
    // The last case reaches src by another spelling, so comparing the two paths as text would not
    // be enough to refuse it.
    const Case cases[] = {
        {{src(), dst()}, 2, "velmoran-cli batch: give --size WxH or --scale N"},
        {{src(), dst(), "--size", "20x20", "--scale", "2"}, 2, "velmoran-cli batch: --scale and --size exclude"},
        {{src(), dst(), "--size", "0x20"}, 2, "velmoran-cli batch: --size must be WxH"},
        {{src(), dst(), "--scale", "11"}, 2, "velmoran-cli batch: --scale must be a whole number from 1 to 10"},
        {{src(), dst(), "--size", "9x9", "--quality", "101"}, 2, "velmoran-cli batch: --quality must"},
        {{src(), dst(), "--size", "9x9", "--jobs", "0"}, 2, "velmoran-cli batch: --jobs must"},
        {{src(), dst(), "--size", "9x9", "--faster"}, 2, "velmoran-cli batch: unknown option '--faster'"},
        {{src(), "--size", "9x9"}, 2, "velmoran-cli batch: expected SRC and DST"},
        {{src("none"), dst(), "--size", "9x9"}, 2, "velmoran-cli batch: '" + src("none") + "' is not a folder"},
        {{src(), src(), "--size", "9x9"}, 2, "velmoran-cli batch: the sources are in DST"},
        {{src(), root.filePath("src/../src"), "--size", "9x9"}, 2, "velmoran-cli batch: the sources are in DST"},
    };
    // Taken after broken.jpg was added, so a refusal must leave four names in src.
    const QStringList originals = namesIn(src());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        test::CliOutcome o = test::runCli(QStringList{"batch"} + c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_TRUE(o.err.startsWith(c.errStart)) << o.err.toStdString();
        EXPECT_EQ(o.err.count('\n'), 1);
        // Holds because no run before this point succeeds: a refusal has to come before the first
        // output is written.
        EXPECT_TRUE(namesIn(dst()).isEmpty());
        EXPECT_EQ(namesIn(src()), originals);
    }

    // One unreadable file among good ones: the others written, status 1.
    test::CliOutcome o = test::runCli({"batch", src(), dst(), "--size", "9x9"});
    // Status 1 means the run went through with something skipped; 2, as in the cases above, that
    // it was refused.
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "3 written, 1 skipped\n");
    EXPECT_EQ(o.err, "velmoran-cli batch: " + src("broken.jpg") +
                         ": skipped: not a picture in a format that can be opened\n");
    EXPECT_EQ(namesIn(dst()), (QStringList{"anim.GIF", "tall.bmp", "wide.jpg"}));

    // Replacing the originals when asked to.
    QFile::remove(src("broken.jpg"));
    o = test::runCli({"batch", src(), src(), "--size", "9x7", "--overwrite-originals"});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(namesIn(src()), (QStringList{"anim.GIF", "tall.bmp", "wide.jpg"}));
    // JPEG is named because anim.GIF and tall.bmp keep their extensions and no longer tell what is
    // in them.
    for (const QString& name : namesIn(src())) EXPECT_EQ(QImage(src(name), "JPEG").size(), QSize(9, 7));
}

TEST_F(CliBatchTest, FilesFromAListOrStandardInput) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(test::markedPicture(30, 30).save(elsewhere.filePath("other.png")));
    const QString list = root.filePath("list.txt");
    // Relative to SRC, absolute, an empty line, a Windows line end; any name is taken.
    ASSERT_TRUE(test::writeBytes(list, ("tall.bmp\n\n" + elsewhere.filePath("other.png") + "\r\n").toUtf8()));
    test::CliOutcome o = test::runCli({"batch", src(), dst(), "--size", "12x10", "--files-from", list});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    // An absolute entry from outside SRC lands in DST under its bare file name.
    EXPECT_EQ(namesIn(dst()), (QStringList{"other.png", "tall.bmp"}));

    // Emptied so that the next check sees the second run's output alone.
    for (const QString& name : namesIn(dst())) QFile::remove(dst(name));
    o = test::runCli({"batch", src(), dst(), "--size", "12x10", "--files-from", "-"}, "anim.GIF\nmissing.jpg\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "1 written, 1 skipped\n");
    EXPECT_EQ(o.err, "velmoran-cli batch: " + src("missing.jpg") + ": skipped: file not found\n");
    EXPECT_EQ(namesIn(dst()), QStringList{"anim.GIF"});

    // A list naming a file in DST replaces an original: refused unless asked.
    o = test::runCli({"batch", src(), dst(), "--size", "12x10", "--files-from", "-"}, dst("anim.GIF").toUtf8());
    // The previous run left anim.GIF in DST, so the file listed here exists and its output would
    // fall on itself.
    EXPECT_EQ(o.status, 2);
    o = test::runCli({"batch", src(), root.path(), "--size", "12x10", "--files-from", root.filePath("missing.txt")});
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(o.err.startsWith("velmoran-cli batch: cannot read the list")) << o.err.toStdString();
}

}  // namespace
