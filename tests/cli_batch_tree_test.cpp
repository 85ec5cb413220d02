// velmoran-cli batch over folder trees: the tree kept under DST, names and
// places, resuming a killed run, Velmoran's own files left alone, shards and
// the per-file report.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <unistd.h>

#include "cli/output_mark.h"
#include "jpeg/output_marker.h"
#include "tests/support/cli_process.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

// Every file under `folder` (hidden ones too), as paths relative to it, sorted.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    // Hidden and System are asked for so that leftover temporaries count as files too.
    // FollowSymlinks is not given, so linked folders are not entered.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order. Expected lists must be written in this case-sensitive order,
    // where digits come before letters.
    files.sort();
    return files;
}

bool marked(const QString& path) { return carriesOutputMarker(QFile::encodeName(path).toStdString()); }

// Reads a report with one JSON object to a line. The empty piece after the last newline is
// dropped. A line that does not parse fails the test but still adds an empty object, so the number
// of lines stays right for the caller. EXPECT is used because ASSERT cannot return from a function
// with a result.
QList<QJsonObject> reportLines(const QString& path) {
    QList<QJsonObject> lines;
    for (const QByteArray& line : test::readBytes(path).split('\n')) {
        if (line.isEmpty()) continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        lines << doc.object();
    }
    return lines;
}

// Gives a test its own source tree and an empty dst. Four files in it are sources, listed in
// kTree; the rest must never turn up in an output folder, which filesUnder would show.
class CliBatchTreeTest : public ::testing::Test {
protected:
    // src/a.jpg, src/b.BMP, src/2024/c.gif, src/2024/june/d.jpg, and what a
    // walk must pass over: a hidden file and folder, one of our temporaries,
    // a text file.
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELMORAN_CLI"));
        QDir top(root.path());
        ASSERT_TRUE(top.mkpath("src/2024/june") && top.mkpath("src/.cache") && top.mkdir("dst"));
        ASSERT_TRUE(test::writeBytes(src("a.jpg"), test::jpegBytes(test::markedPicture(120, 80), 90)));
        ASSERT_TRUE(test::markedPicture(70, 90).save(src("b.BMP")));
        ASSERT_TRUE(test::writeBytes(src("2024/c.gif"), test::twoFrameGif(40, 30)));
        ASSERT_TRUE(test::writeBytes(src("2024/june/d.jpg"), test::jpegBytes(test::markedPicture(64, 48), 80)));
        ASSERT_TRUE(test::writeBytes(src(".hidden.jpg"), test::jpegBytes(test::markedPicture(8, 8), 80)));
        ASSERT_TRUE(test::writeBytes(src(".cache/e.jpg"), test::jpegBytes(test::markedPicture(8, 8), 80)));
        ASSERT_TRUE(test::writeBytes(src("2024/.vmAbC123.part"), "half a file"));
        ASSERT_TRUE(test::writeBytes(src("notes.txt"), "not a picture"));
    }
    QString src(const QString& name = {}) const { return root.filePath("src/" + name); }
    QString dst(const QString& name = {}) const { return root.filePath("dst/" + name); }
    // Puts a fixed size and quality after the options, so that tests can expect 32x24 and 70. Runs
    // that choose quality another way, such as --score or PNG, call runCli themselves.
    test::CliOutcome batch(const QStringList& options, const QByteArray& input = {}) {
        return test::runCli(QStringList{"batch"} + options + QStringList{"--size", "32x24", "--quality", "70"}, input);
    }
    QTemporaryDir root;
};

// The outputs of a full recursive run over SetUp's tree, in the order filesUnder sorts them. A
// source added to SetUp must be added here and to the counts of 4 in the summaries.
const QStringList kTree{"2024/c.gif", "2024/june/d.jpg", "a.jpg", "b.BMP"};

TEST_F(CliBatchTreeTest, RecursiveKeepsTheTreeWithTheBytesOfSinglePictures) {
    test::CliOutcome o = batch({"--recursive", src(), dst()});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(o.out, "4 written, 0 skipped\n");
    // Equality also shows that the hidden files, the .part file and notes.txt were passed over,
    // since a stray output would lengthen the list.
    EXPECT_EQ(filesUnder(dst()), kTree);
    for (const QString& name : kTree) {
        const QString single = root.filePath("single.jpg");
        ASSERT_EQ(test::runCli({"compress", src(name), single, "--size", "32x24", "--quality", "70"}).status, 0);
        EXPECT_EQ(test::readBytes(dst(name)), test::readBytes(single)) << qPrintable(name);
        EXPECT_TRUE(marked(dst(name))) << qPrintable(name);
    }
    // Without --recursive only SRC's own files.
    QDir(dst()).removeRecursively();
    // removeRecursively deletes dst itself, and batch refuses a DST that does not exist.
    QDir().mkpath(dst());
    o = batch({src(), dst()});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(filesUnder(dst()), (QStringList{"a.jpg", "b.BMP"}));
}

TEST_F(CliBatchTreeTest, LinkedFoldersOnlyWhenAskedAndLoopsPassedOver) {
    QTemporaryDir outside;
    ASSERT_TRUE(test::writeBytes(outside.filePath("far.jpg"), test::jpegBytes(test::markedPicture(20, 20), 80)));
    // Links are made with symlink() directly, with names in the file system's encoding; 0 means
    // success.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(src("linked")).constData()), 0);
    ASSERT_EQ(::symlink("..", QFile::encodeName(src("2024/up")).constData()), 0);  // a loop back to src

    test::CliOutcome o = batch({"--recursive", src(), dst()});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    // Neither link adds a file: without --follow-links, far.jpg stays out.
    EXPECT_EQ(filesUnder(dst()), kTree);

    QDir(dst()).removeRecursively();
    QDir().mkpath(dst());
    o = batch({"--recursive", "--follow-links", src(), dst()});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    // Only the outside folder adds a file. The loop adds nothing and is told on stderr, yet the
    // status stays 0.
    EXPECT_EQ(filesUnder(dst()), kTree + QStringList{"linked/far.jpg"});
    EXPECT_TRUE(o.err.contains("leads back into a folder that contains it")) << o.err.toStdString();
}

TEST_F(CliBatchTreeTest, DestinationInsideTheSourceIsNotWalked) {
    const QString inside = src("small");
    test::CliOutcome o = batch({"--recursive", src(), inside});
    EXPECT_EQ(o.status, 2);  // DST must exist
    ASSERT_TRUE(QDir().mkdir(inside));
    o = batch({"--recursive", src(), inside});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    // The run before has filled src/small with four pictures. Were DST walked as part of SRC, this
    // run would find them as sources and write more than 4.
    o = batch({"--recursive", src(), inside});
    EXPECT_EQ(o.out, "4 written, 0 skipped\n");
    EXPECT_EQ(filesUnder(inside), kTree);
}

TEST_F(CliBatchTreeTest, SuffixAndSameFolder) {
    struct Case {
        QStringList options;
        QStringList expected;  // files under root/dst, or under src for --same-folder
        bool inSource;
    };
    // With a suffix the output takes the extension .jpg, so b.BMP becomes b_small.jpg; without one
    // it keeps its name. The --same-folder case has to stay last, because its outputs remain in
    // src and would be sources for any case after it.
    const Case cases[] = {
        {{"--suffix", "_small", src(), dst()}, {"a_small.jpg", "b_small.jpg"}, false},
        {{"--recursive", "--suffix", ".min", src(), dst()},
         {"2024/c.min.jpg", "2024/june/d.min.jpg", "a.min.jpg", "b.min.jpg"}, false},
        {{"--same-folder", "--recursive", "--suffix", "_s", src()},
         {"2024/c_s.jpg", "2024/june/d_s.jpg", "a_s.jpg", "b_s.jpg"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QStringList before = filesUnder(src());
        test::CliOutcome o = batch(c.options);
        EXPECT_EQ(o.status, 0) << o.err.toStdString();
        // In the source folder the outputs lie among the sources, so what was there before is
        // taken away and the rest compared. For example, a.jpg is removed from the list and
        // a_s.jpg stays.
        QStringList made = c.inSource ? filesUnder(src()) : filesUnder(dst());
        if (c.inSource)
            for (const QString& f : before) made.removeOne(f);
        EXPECT_EQ(made, c.expected);
        for (const QString& f : made)
            EXPECT_EQ(QImage(c.inSource ? src(f) : dst(f), "JPEG").size(), QSize(32, 24)) << qPrintable(f);
        QDir(dst()).removeRecursively();
        QDir().mkpath(dst());
    }
    // Beside the sources under their own names only when replacing them is asked for.
    const QByteArray original = test::readBytes(src("a.jpg"));
    test::CliOutcome o = batch({"--same-folder", src()});
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(o.err.contains("--same-folder needs --suffix")) << o.err.toStdString();
    // The refusal must come before anything is written: the bytes are compared, not only the
    // names.
    EXPECT_EQ(test::readBytes(src("a.jpg")), original);
    o = batch({"--same-folder", "--overwrite-originals", src()});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(QImage(src("a.jpg"), "JPEG").size(), QSize(32, 24));
}

TEST_F(CliBatchTreeTest, SkipExistingRedoesOnlyWhatIsMissingBrokenOrOlder) {
    // A complete run comes first; its bytes are what the repaired outputs must match later.
    ASSERT_EQ(batch({"--recursive", src(), dst()}).status, 0);
    QHash<QString, QByteArray> first;
    for (const QString& f : kTree) first[f] = test::readBytes(dst(f));

    // A killed run: one output missing, one cut short (as no run of ours
    // leaves it, but a copy might), one source changed after its output.
    QFile::remove(dst("a.jpg"));
    const QByteArray d = test::readBytes(dst("2024/june/d.jpg"));
    // Half the bytes leave a file that exists and is not empty, so looking for the name alone
    // would take it as done.
    ASSERT_TRUE(test::writeBytes(dst("2024/june/d.jpg"), d.left(d.size() / 2)));
    // Reckoned from the output's own time, not the clock, so the source is newer by 10 seconds
    // without waiting and however coarse the file system's times are.
    const QDateTime later = QFileInfo(dst("b.BMP")).lastModified().addSecs(10);
    QFile touched(src("b.BMP"));
    // setFileTime needs an open file, and ReadWrite opens it without cutting its contents. Only
    // the time changes, so the new output must equal the first one.
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite) && touched.setFileTime(later, QFileDevice::FileModificationTime));
    touched.close();
    const QDateTime untouched = QFileInfo(dst("2024/c.gif")).lastModified();

    const QString report = root.filePath("report.jsonl");
    test::CliOutcome o = batch({"--recursive", "--skip-existing", "--report", report, src(), dst()});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    // Three are redone: the missing a.jpg, the halved d.jpg and b.BMP with its newer source. c.gif
    // is the one done before.
    EXPECT_TRUE(o.out.startsWith("3 written, 0 skipped, 1 done before\n")) << o.out.toStdString();
    for (const QString& f : kTree) EXPECT_EQ(test::readBytes(dst(f)), first[f]) << qPrintable(f);
    // Equal bytes would not tell a rewritten file from one left alone; the unchanged time does.
    EXPECT_EQ(QFileInfo(dst("2024/c.gif")).lastModified(), untouched);
    QStringList statuses;
    for (const QJsonObject& line : reportLines(report))
        statuses << QDir(src()).relativeFilePath(line["src"].toString()) + " " + line["status"].toString();
    // Sorted so that the check does not depend on the order in which files finish. What the
    // summary calls done before has the status skipped in the report.
    statuses.sort();
    EXPECT_EQ(statuses, (QStringList{"2024/c.gif skipped", "2024/june/d.jpg written", "a.jpg written",
                                     "b.BMP written"}));
}

TEST_F(CliBatchTreeTest, SkipCompressedLeavesVelmoransOwnFilesAlone) {
    // Twice over one folder: the second run compresses nothing again.
    test::CliOutcome o = batch({"--same-folder", "--recursive", "--suffix", "_s", src()});
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    const QStringList once = filesUnder(src());
    // Now src holds a.jpg and a_s.jpg, and so on. The four originals are compressed to the same
    // names again; the four marked files are left, where otherwise a_s.jpg would be a source and
    // give a_s_s.jpg.
    o = batch({"--same-folder", "--recursive", "--suffix", "_s", "--skip-compressed", src()});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(o.out, "4 written, 0 skipped, 4 done before\n");  // the originals again, not the outputs
    EXPECT_EQ(filesUnder(src()), once);

    // WebP, AVIF, JPEG XL and PNG files carry it too (XMP's CreatorTool, PNG's Software text).
    for (const QString format : {"webp", "avif", "jxl", "png"}) {
        SCOPED_TRACE(format.toStdString());
        // A folder for each format keeps the other formats' outputs out of the counts.
        const QString folder = root.filePath("f-" + format);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(src("a.jpg"), folder + "/a.jpg") && QFile::copy(src("b.BMP"), folder + "/b.BMP"));
        const QStringList options{"batch", "--same-folder", "--suffix", "_f", "--format", format, "--size", "32x24", folder};
        ASSERT_EQ(test::runCli(options).status, 0);  // PNG takes no --quality
        const QStringList once = filesUnder(folder);
        // The extension follows --format. The point sorts before the underscore, so a.jpg comes
        // before a_f.
        EXPECT_EQ(once, (QStringList{"a.jpg", "a_f." + format, "b.BMP", "b_f." + format}));
        EXPECT_TRUE(cli::carriesMark(QFile::encodeName(folder + "/a_f." + format).toStdString()));
        o = test::runCli(options + QStringList{"--skip-compressed"});
        // Four files are in the folder now: the two originals are written again and the two marked
        // ones passed over.
        EXPECT_EQ(o.out, "2 written, 0 skipped, 2 done before\n") << o.err.toStdString();
        EXPECT_EQ(filesUnder(folder), once);
    }

    // The mark comes from compress too; a camera's JPEG has none.
    const QString single = root.filePath("single.jpg");
    ASSERT_EQ(test::runCli({"compress", src("a.jpg"), single}).status, 0);
    EXPECT_TRUE(marked(single));
    // a.jpg was only read in this test, never replaced, so it still stands for a picture from
    // elsewhere. A file that is no JPEG must give false as well.
    EXPECT_FALSE(marked(src("a.jpg")));
    EXPECT_FALSE(marked(src("notes.txt")));
}

TEST_F(CliBatchTreeTest, ShardsSplitTheSourcesWithoutOverlap) {
    QDir top(root.path());
    // Thirty more sources make 34 in all, enough that each of three shards can be expected to get
    // some.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(test::writeBytes(src(QString("2024/n%1.jpg").arg(i)),
                                     test::jpegBytes(test::markedPicture(10 + i, 10), 80)));
    // The run without shards is the reference for both the names and the bytes.
    ASSERT_EQ(batch({"--recursive", src(), dst()}).status, 0);
    const QStringList all = filesUnder(dst());
    QSet<QString> seen;
    for (int i = 0; i < 3; ++i) {
        const QString part = root.filePath(QString("part%1").arg(i));
        ASSERT_TRUE(top.mkdir(part));
        // Shards count from 0, so the three runs are 0/3, 1/3 and 2/3.
        test::CliOutcome o = batch({"--recursive", "--shard", QString("%1/3").arg(i), src(), part});
        ASSERT_EQ(o.status, 0) << o.err.toStdString();
        const QStringList files = filesUnder(part);
        EXPECT_GT(files.size(), 0);
        // A shard that ignored the option would write all 34 and fail here.
        EXPECT_LT(files.size(), all.size());
        for (const QString& f : files) {
            EXPECT_FALSE(seen.contains(f)) << qPrintable(f) << " in two shards";
            seen.insert(f);
            EXPECT_EQ(test::readBytes(part + "/" + f), test::readBytes(dst(f))) << qPrintable(f);
        }
    }
    // No name was seen twice, so an equal count means the shards together cover what the whole run
    // wrote.
    EXPECT_EQ(seen.size(), all.size());

    struct Refusal {
        QStringList args;
        QString errPart;
    };
    // 3/3 is one past the last shard, since N of 3 allows 0 to 2. The last case gives the count
    // twice, once in I/N and once by --shard-count.
    const Refusal refusals[] = {
        {{"--shard", "3/3"}, "0 to N-1"},
        {{"--shard", "1"}, "--shard must be I/N"},
        {{"--shard", "auto", "--shard-count", "0"}, "--shard-count must"},
        {{"--shard", "1/2", "--shard-count", "2"}, "--shard-count goes with --shard auto"},
    };
    for (const Refusal& r : refusals) {
        test::CliOutcome o = batch(r.args + QStringList{src(), dst()});
        EXPECT_EQ(o.status, 2) << r.args.join(' ').toStdString();
        EXPECT_TRUE(o.err.contains(r.errPart)) << o.err.toStdString();
    }
}

TEST_F(CliBatchTreeTest, ReportHasALinePerSourceAndTheSummaryTheBytes) {
    ASSERT_TRUE(test::writeBytes(src("2024/broken.jpg"), "no picture"));
    const QString report = root.filePath("report.jsonl");
    test::CliOutcome o = batch({"--recursive", "--report", report, src(), dst()});
    EXPECT_EQ(o.status, 1);
    const QList<QJsonObject> lines = reportLines(report);
    // The four files of kTree and broken.jpg; the files passed over by the walk get no line.
    ASSERT_EQ(lines.size(), 5);
    qint64 in = 0, out = 0;
    for (const QJsonObject& line : lines) {
        const QString name = QDir(src()).relativeFilePath(line["src"].toString());
        SCOPED_TRACE(name.toStdString());
        // keys() returns the names sorted, so the order of the fields in the file is not tested.
        // The failed file must have all ten as well.
        EXPECT_EQ(line.keys(), (QStringList{"bytes_in", "bytes_out", "dst", "height", "ms", "quality", "reason",
                                            "src", "status", "width"}));
        EXPECT_EQ(line["bytes_in"].toInteger(), QFileInfo(src(name)).size());
        EXPECT_EQ(line["dst"].toString(), dst(name));
        if (name == "2024/broken.jpg") {
            EXPECT_EQ(line["status"].toString(), "failed");
            EXPECT_EQ(line["reason"].toString(), "not a picture in a format that can be opened");
            // Leaves before the sums: the summary counts neither the bytes in nor the bytes out of
            // a file that failed.
            continue;
        }
        EXPECT_EQ(line["status"].toString(), "written");
        EXPECT_EQ(line["bytes_out"].toInteger(), QFileInfo(dst(name)).size());
        EXPECT_EQ(line["width"].toInt(), 32);
        EXPECT_EQ(line["height"].toInt(), 24);
        EXPECT_EQ(line["quality"].toInt(), 70);
        in += line["bytes_in"].toInteger();
        out += line["bytes_out"].toInteger();
    }
    // Checks the whole text against the sums from the report. With 1000 bytes in and 250 out the
    // second line would end in 750 bytes saved (75.0 %).
    EXPECT_EQ(o.out, QString("4 written, 1 skipped\n%1 bytes in, %2 bytes out, %3 bytes saved (%4 %)\n")
                         .arg(in)
                         .arg(out)
                         .arg(in - out)
                         .arg(100.0 * double(in - out) / double(in), 0, 'f', 1));

    // With --score each written file's score, at least the one asked for.
    QFile::remove(src("2024/broken.jpg"));
    o = test::runCli({"batch", "--recursive", "--size", "32x24", "--score", "60", "--report", report, src(), dst()});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    // The same report path is used again: four lines, not nine, show that a run starts the file
    // afresh.
    EXPECT_EQ(reportLines(report).size(), 4);
    for (const QJsonObject& line : reportLines(report)) {
        EXPECT_GE(line["score"].toDouble(), 60) << line["src"].toString().toStdString();
        EXPECT_EQ(QImage(line["dst"].toString()).size(), QSize(32, 24));
    }
    // The unreadable source is put back so that the quiet run has something to tell.
    ASSERT_TRUE(test::writeBytes(src("2024/broken.jpg"), "no picture"));

    // --quiet: only the failure.
    QDir(dst()).removeRecursively();
    QDir().mkpath(dst());
    o = batch({"--recursive", "--quiet", src(), dst()});
    EXPECT_EQ(o.status, 1);
    // Even the summary is left out; the status is still 1, so a script can notice the failure.
    EXPECT_EQ(o.out, QString());
    EXPECT_EQ(o.err.count('\n'), 1);
    EXPECT_TRUE(o.err.contains("broken.jpg: skipped")) << o.err.toStdString();
}

TEST_F(CliBatchTreeTest, ListFromStandardInputKeepsTheTreeWhenRecursive) {
    test::CliOutcome o = batch({"--recursive", "--files-from", "-", src(), dst()}, "2024/june/d.jpg\na.jpg\n");
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    // The list takes the place of the walk: c.gif and b.BMP are not written although --recursive
    // is given, which here keeps june's folders under DST.
    EXPECT_EQ(filesUnder(dst()), (QStringList{"2024/june/d.jpg", "a.jpg"}));
}

TEST_F(CliBatchTreeTest, NamesAsBytesAndTodaysFormatsInTheTree) {
    // A folder and a file whose names are not UTF-8, and a PNG, under SRC.
    const test::CliOutcome made = test::runScript(
        root.path(), "mkdir $'src/caf\\xe9' && cp src/a.jpg $'src/caf\\xe9/p\\xe9.jpg'");
    // The names are made by the shell from escaped bytes, because a QString holds text and these
    // bytes are not valid UTF-8.
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    ASSERT_TRUE(test::markedPicture(30, 20).save(src("2024/f.png"), "PNG"));
    test::CliOutcome o = test::runScript(root.path(), "\"$CLI\" batch --recursive --size 32x24 --report r.jsonl src dst");
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    // Four from kTree, the copied JPEG and the PNG. Only the first line is compared, since
    // --report adds a line of byte counts after it.
    EXPECT_EQ(o.out.section('\n', 0, 0), "6 written, 0 skipped");
    // Looked up by the shell with the same bytes; -s also asks that the files are not empty.
    EXPECT_EQ(test::runScript(root.path(), "test -s $'dst/caf\\xe9/p\\xe9.jpg' && test -s dst/2024/f.png").status, 0);
    // The report gives the names' bytes back to a reader that decodes as
    // file names are decoded (Python's surrogateescape).
    o = test::runScript(root.path(), "python3 -c 'import json, os, sys\n"
                               "for line in open(\"r.jsonl\"):\n"
                               "    r = json.loads(line)\n"
                               "    src, dst = os.fsencode(r[\"src\"]), os.fsencode(r[\"dst\"])\n"
                               "    if os.path.getsize(src) != r[\"bytes_in\"] or os.path.getsize(dst) != r[\"bytes_out\"]: sys.exit(1)\n'");
    // The reader turns both names back into bytes and opens them by size, so a name garbled in the
    // report or a wrong byte count gives a status other than 0.
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
}

TEST_F(CliBatchTreeTest, ProgressLineOnlyOnATerminal) {
    // `script` gives the command a terminal for stdout and stderr.
    const QString run = "script -qec '\"$CLI\" batch --recursive --size 32x24 %1 src %2' /dev/null";
    test::CliOutcome o = test::runScript(root.path(), run.arg("", "dst"));
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    // The line starts with a carriage return so that it is redrawn in place. One digit is enough,
    // as there are only 4 files, and a plus after the total is allowed.
    EXPECT_TRUE(o.out.contains(QRegularExpression("\r\\d / 4\\+? files +[0-9.]+ files/s +saved "))) << o.out.toStdString();
    EXPECT_TRUE(o.out.contains("4 written, 0 skipped")) << o.out.toStdString();
    const struct {
        QString options, folder;
    } silent[] = {{"--quiet", "dst2"}, {"", "dst3 > out.txt"}};  // asked, or stdout not a terminal
    for (const auto& c : silent) {
        // The second entry carries a redirection for the inner command, so the folder is what
        // stands before the first space: "dst3 > out.txt" gives dst3.
        ASSERT_TRUE(QDir(root.path()).mkdir(c.folder.section(' ', 0, 0)));
        o = test::runScript(root.path(), run.arg(c.options, c.folder));
        EXPECT_EQ(o.status, 0) << o.err.toStdString();
        EXPECT_FALSE(o.out.contains("files/s")) << o.out.toStdString();
    }
    // Shows that the run without a progress line did its work and was not silent for having
    // failed.
    EXPECT_EQ(filesUnder(root.filePath("dst3")), kTree);
}

TEST_F(CliBatchTreeTest, RunsLongerThanOneSliceReportEverySourceOnce) {
    // More sources than the engine takes at once (2,048), so that slices
    // follow one another while the next is gathered.
    const QByteArray tiny = test::jpegBytes(test::markedPicture(4, 4), 80);
    ASSERT_TRUE(QDir().mkpath(src("many/deeper")));
    // Every third number goes one folder deeper: 700 files in many/deeper and 1400 in many. With
    // SetUp's four that makes 2104, or 56 more than one slice.
    for (int i = 0; i < 2100; ++i)
        ASSERT_TRUE(test::writeBytes(src(QString(i % 3 ? "many/%1.jpg" : "many/deeper/%1.jpg").arg(i)), tiny));
    const QString report = root.filePath("report.jsonl");
    test::CliOutcome o = batch({"--recursive", "--jobs", "2", "--report", report, src(), dst()});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.startsWith("2104 written, 0 skipped\n")) << o.out.toStdString();
    // A set, so that a source reported twice cannot stand in for one left out.
    QSet<QString> sources;
    for (const QJsonObject& line : reportLines(report)) {
        EXPECT_EQ(line["status"].toString(), "written");
        sources.insert(line["src"].toString());
    }
    EXPECT_EQ(sources.size(), 2104);
    EXPECT_EQ(filesUnder(dst()).size(), 2104);

    o = batch({"--recursive", "--skip-existing", src(), dst()});
    // Finding finished outputs must work in the second slice as in the first.
    EXPECT_EQ(o.out, "0 written, 0 skipped, 2104 done before\n");

    // A listed source in DST is refused before its slice starts: the slice
    // before it is done, and no more than that one slice.
    const QString out = root.filePath("out");
    // mine.jpg lies in the output folder before the run, so listing it as a source would put its
    // output over itself.
    ASSERT_TRUE(QDir().mkpath(out) && test::writeBytes(out + "/mine.jpg", tiny));
    QByteArray list;
    for (int i = 0; i < 2100; ++i) list += QString(i % 3 ? "many/%1.jpg\n" : "many/deeper/%1.jpg\n").arg(i).toUtf8();
    // Entry 2101, which falls in the second slice: 2048 entries fill the first, and 52 good ones
    // stand before this one in the next.
    list += QFile::encodeName(out) + "/mine.jpg\n";
    o = batch({"--files-from", "-", src(), out}, list);
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(o.err.contains("would be replaced")) << o.err.toStdString();
    // The 2048 outputs of the first slice and mine.jpg itself. The 52 good entries that share its
    // slice are not written.
    EXPECT_EQ(filesUnder(out).size(), 2048 + 1);
}

}  // namespace
