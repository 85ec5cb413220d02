// velmoran-cli as a process with awkward files: outputs that are devices,
// FIFOs or the input itself, standard input and output, names that are not
// UTF-8 or hold a newline, a disk that fills, and two runs on one folder.
// Names made of bytes are given through bash's $'...' quoting.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/cli_process.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

mode_t typeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & S_IFMT;
}

class CliFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELMORAN_CLI"));
        ASSERT_TRUE(test::writeBytes(path("a.jpg"), test::jpegBytes(test::markedPicture(120, 90))));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    test::CliOutcome run(const QString& script) const { return test::runScript(dir.path(), script); }
    QTemporaryDir dir;
};

TEST_F(CliFilesTest, OutputsThatAreNotRegularFilesAreRefusedAndLeftAsTheyWere) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.jpg")).constData(), 0644), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bmp"));
    struct Case {
        QString command, output, reason;
    } cases[] = {
        {"compress a.jpg fifo.jpg", "fifo.jpg", "not a regular file"},
        {"convert a.jpg fifo.jpg --format jpg", "fifo.jpg", "not a regular file"},
        {"convert a.jpg folder.bmp", "folder.bmp", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        const mode_t type = typeOf(path(c.output));
        const test::CliOutcome o = run("timeout 20 \"$CLI\" " + c.command);
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(o.err.contains(c.reason)) << o.err.toStdString();
        EXPECT_EQ(o.err.count('\n'), 1);
        EXPECT_EQ(typeOf(path(c.output)), type);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 3);
}

TEST_F(CliFilesTest, DashReadsStandardInputAndWritesStandardOutput) {
    ASSERT_EQ(run("\"$CLI\" compress a.jpg file.jpg --scale 2 && \"$CLI\" convert a.jpg file.bmp").status, 0);
    struct Case {
        QString script, sameAs;
    } cases[] = {
        {"\"$CLI\" compress - - --scale 2 < a.jpg > piped.out", "file.jpg"},
        {"cat a.jpg | \"$CLI\" compress - - --scale 2 > piped.out", "file.jpg"},
        {"cat a.jpg | \"$CLI\" compress - piped.out --scale 2", "file.jpg"},
        {"cat a.jpg | \"$CLI\" convert - - --format bmp | cat > piped.out", "file.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        const test::CliOutcome o = run(c.script);
        EXPECT_EQ(o.status, 0) << o.err.toStdString();
        EXPECT_EQ(test::readBytes(path("piped.out")), test::readBytes(path(c.sameAs)));
        QFile::remove(path("piped.out"));
    }
    const test::CliOutcome bad = run("echo nothing | \"$CLI\" compress - out.jpg");
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.startsWith("velmoran-cli compress: -: ")) << bad.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("out.jpg")));
}

TEST_F(CliFilesTest, ReplacingTheInputByAnyPathNeedsOverwriteOriginals) {
    ASSERT_EQ(::symlink("a.jpg", QFile::encodeName(path("link.jpg")).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(path("a.jpg")).constData(), QFile::encodeName(path("hard.jpg")).constData()), 0);
    const QByteArray original = test::readBytes(path("a.jpg"));
    for (const QString& command : {"compress a.jpg a.jpg", "compress a.jpg ./a.jpg", "compress a.jpg link.jpg",
                                   "compress a.jpg hard.jpg", "compress - a.jpg < a.jpg",
                                   "convert a.jpg link.jpg --format jpg"}) {
        SCOPED_TRACE(command.toStdString());
        const test::CliOutcome o = run("\"$CLI\" " + command);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.err.contains("this is the input file; give --overwrite-originals")) << o.err.toStdString();
        EXPECT_EQ(test::readBytes(path("a.jpg")), original);
    }
    const test::CliOutcome o = run("\"$CLI\" compress a.jpg link.jpg --scale 3 --overwrite-originals");
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(QImage(path("a.jpg")).size(), QSize(40, 30));
}

TEST_F(CliFilesTest, NamesAreBytesAndShownReadably) {
    // A Latin-1 "é", a newline and a leading dash, through every command.
    ASSERT_EQ(run("cp a.jpg $'caf\\xe9.jpg' && cp a.jpg $'two\\nlines.jpg' && cp a.jpg ./-dash.jpg").status, 0);
    struct Case {
        QString command, output;  // output in bash quoting; empty when none
    } cases[] = {
        {"info $'caf\\xe9.jpg'", {}},
        {"info -- -dash.jpg", {}},
        {"compress $'caf\\xe9.jpg' $'out\\xe9.jpg'", "$'out\\xe9.jpg'"},
        {"convert $'two\\nlines.jpg' $'out\\xe9.bmp'", "$'out\\xe9.bmp'"},
        {"compress --scale 2 -- -dash.jpg --verbose", "./--verbose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        const test::CliOutcome o = run("\"$CLI\" " + c.command);
        EXPECT_EQ(o.status, 0) << o.err.toStdString();
        if (!c.output.isEmpty()) EXPECT_EQ(run("test -f " + c.output).status, 0);
    }
    EXPECT_EQ(run("\"$CLI\" info $'caf\\xe9.jpg'").out, run("\"$CLI\" info a.jpg").out);
    // Messages: the bytes escaped, the newline not splitting the line.
    ASSERT_TRUE(test::writeBytes(path("broken"), "no picture"));
    ASSERT_EQ(run("cp broken $'bad\\xe9.jpg' && cp broken $'bad\\nline.jpg'").status, 0);
    test::CliOutcome o = run("\"$CLI\" info $'bad\\xe9.jpg'");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "velmoran-cli info: bad\\xE9.jpg: not a picture in a format that can be opened\n");
    o = run("\"$CLI\" convert $'bad\\nline.jpg' x.bmp");
    EXPECT_EQ(o.err, "velmoran-cli convert: bad\\nline.jpg: not a picture in a format that can be opened\n");

    // batch lists, reads and writes them too.
    ASSERT_EQ(run("mkdir src dst && cp a.jpg $'src/caf\\xe9.jpg' && cp a.jpg $'src/new\\nline.jpg'").status, 0);
    o = run("\"$CLI\" batch src dst --size 8x6");
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(o.out, "2 written, 0 skipped\n");
    EXPECT_EQ(run("test -f $'dst/caf\\xe9.jpg' && test -f $'dst/new\\nline.jpg'").status, 0);
}

TEST_F(CliFilesTest, AFullDiskGivesTheSystemsReason) {
    // Files may grow to 100 KB: the 1.5 MB BMP fails half-way.
    ASSERT_TRUE(test::writeBytes(path("big.jpg"), test::jpegBytes(test::markedPicture(800, 640))));
    const test::CliOutcome o = run("trap '' XFSZ; ulimit -f 100; exec \"$CLI\" convert big.jpg big.bmp");
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.err.endsWith("File too large\n")) << o.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("big.bmp")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(CliFilesTest, ASecondRunReplacingTheSameOriginalsIsRefused) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("album"));
    ASSERT_TRUE(QFile::copy(path("a.jpg"), path("album/a.jpg")));
    const int fd = ::open(QFile::encodeName(path("album")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // as a running batch holds it
    test::CliOutcome o = run("\"$CLI\" batch album album --size 8x6 --overwrite-originals");
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.err.contains("another batch run is replacing the originals in this folder")) << o.err.toStdString();
    EXPECT_EQ(QImage(path("album/a.jpg")).size(), QSize(120, 90));
    ::close(fd);
    o = run("\"$CLI\" batch album album --size 8x6 --overwrite-originals");
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(QImage(path("album/a.jpg")).size(), QSize(8, 6));
}

TEST_F(CliFilesTest, MemoryBudgetValues) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("src") && QDir(dir.path()).mkdir("dst"));
    ASSERT_TRUE(QFile::copy(path("a.jpg"), path("src/a.jpg")));
    for (const QString& value : {"1", "64K", "512M", "2G"})
        EXPECT_EQ(run("\"$CLI\" batch src dst --size 8x6 --memory-budget " + value).status, 0) << value.toStdString();
    for (const QString& value : {"0", "x", "2T", "-1"}) {
        const test::CliOutcome o = run("\"$CLI\" batch src dst --size 8x6 --memory-budget " + value);
        EXPECT_EQ(o.status, 2) << value.toStdString();
        EXPECT_TRUE(o.err.startsWith("velmoran-cli batch: --memory-budget must")) << o.err.toStdString();
    }
}

}  // namespace
