// The batch engine: which files a folder offers, every output at exactly the
// new size with the single-picture save's bytes, unreadable sources skipped,
// a destination that fails stopping the run with nothing half-written.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/batch_engine.h"
#include "app/memory_budget.h"
#include "imaging/file_names.h"
#include "imaging/picture_jpeg.h"
#include "platform/new_picture.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The file the main window's "保存图片" writes for `path` opened at the custom size.
QByteArray windowSave(const QString& path, QSize size, int quality, const QString& scratch) {
    SizeRequest request;
    request.custom = true;
    request.width = size.width();
    request.height = size.height();
    PictureLoader loader;
    const NewPicture picture = makeNewPicture(loader, path, request);
    if (!picture.ok()) return {};
    const QString out = scratch + "/window.jpg";
    if (!SavePictureAsJpeg(out, quality, picture.image, size.width(), size.height())) return {};
    QByteArray bytes = test::readBytes(out);
    QFile::remove(out);
    return bytes;
}

QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, random.generate() | 0xFF000000u);
    return image;
}

const QStringList kFormats = {"BMP", "JPEG", "GIF", "ICO", "CUR", "WMF", "EMF", "PNG", "TIFF", "WebP", "HEIC", "AVIF", "XL"};

TEST(BatchSources, OnlyFilesOfThePicturePatternsInListOrder) {
    QTemporaryDir dir;
    for (const char* name : {"b10.jpg", "b2.JPG", "a.Bmp", "c.gif", "d.jpeg", "e.png", "f.ico", "g.jpg.txt", "GIF"})
        ASSERT_TRUE(test::writeBytes(dir.filePath(name), "x"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    const QStringList expected = {dir.filePath("a.Bmp"), dir.filePath("b2.JPG"), dir.filePath("b10.jpg"),
                                  dir.filePath("c.gif"),  dir.filePath("d.jpeg"), dir.filePath("e.png")};
    EXPECT_EQ(ListBatchSources(dir.path()), expected);
    EXPECT_TRUE(ListBatchSources(dir.filePath("missing")).isEmpty());
}

class BatchEngineTest : public ::testing::Test {
protected:
    QString src(const char* name) const { return source.filePath(name); }
    QTemporaryDir source, target;
};

TEST_F(BatchEngineTest, EveryPictureComesOutAtTheSizeWithTheWindowsBytes) {
    // Wide, tall and tiny pictures in the three formats; the large JPEG is
    // decoded at a reduced scale on the way.
    ASSERT_TRUE(test::writeBytes(src("wide.jpg"), test::jpegBytes(test::markedPicture(2400, 900))));
    ASSERT_TRUE(test::writeBytes(src("turned.jpg"), test::jpegBytes(test::markedPicture(90, 160), 90, 6)));
    ASSERT_TRUE(test::markedPicture(37, 211).save(src("tall.bmp")));
    ASSERT_TRUE(test::writeBytes(src("tiny.gif"), test::twoFrameGif(5, 3)));
    const QStringList sources = ListBatchSources(source.path());
    ASSERT_EQ(sources.size(), 4);

    for (const QSize size : {QSize(320, 240), QSize(41, 300)}) {
        SCOPED_TRACE(size.width());
        std::vector<int> calls;
        const BatchReport report = RunBatch(sources, target.path(), {size.width(), size.height(), 63, 2},
                                            [&](int done, int total) {
                                                EXPECT_EQ(total, 4);
                                                // A picture taking over 100 ms repeats the count.
                                                if (calls.empty() || calls.back() != done) calls.push_back(done);
                                            });
        EXPECT_TRUE(report.ok());
        EXPECT_EQ(report.written, 4);
        EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 4}));
        for (const QString& path : sources) {
            const QString out = target.filePath(QFileInfo(path).fileName());
            EXPECT_EQ(QImage(out, "JPEG").size(), size) << qPrintable(out);
            EXPECT_EQ(test::readBytes(out), windowSave(path, size, 63, source.path())) << qPrintable(out);
        }
        // The last listed source (wide.jpg) at the new size, for the window.
        EXPECT_EQ(report.lastPicture.size(), size);
        EXPECT_EQ(report.lastSourceSize, QSize(2400, 900));
    }
    EXPECT_EQ(namesIn(target.path()), (QStringList{"tall.bmp", "tiny.gif", "turned.jpg", "wide.jpg"}));
}

TEST_F(BatchEngineTest, UnreadableSourcesAreSkippedAndTheOthersWritten) {
    ASSERT_TRUE(test::writeBytes(src("a.jpg"), test::jpegBytes(test::markedPicture(60, 40))));
    ASSERT_TRUE(test::writeBytes(src("b.jpg"), "not a picture at all"));
    ASSERT_TRUE(test::writeBytes(src("c.gif"), test::twoFrameGif(30, 20)));
    const QByteArray jpeg = test::jpegBytes(test::markedPicture(60, 40));
    ASSERT_TRUE(test::writeBytes(src("d.jpg"), jpeg.left(jpeg.size() / 2)));
    QTemporaryDir other;
    ASSERT_TRUE(test::markedPicture(8, 8).save(other.filePath("a.jpg")));  // a name already in the batch
    QStringList sources = ListBatchSources(source.path());
    sources << src("gone.bmp") << other.filePath("a.jpg");

    const BatchReport report = RunBatch(sources, target.path(), {16, 16, 50, 3}, {});
    EXPECT_EQ(report.written, 2);
    EXPECT_FALSE(report.stopped);
    ASSERT_EQ(report.skipped.size(), 4);
    const QStringList skippedFiles = {src("b.jpg"), src("d.jpg"), src("gone.bmp"), other.filePath("a.jpg")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(report.skipped[i].file, skippedFiles[i]);
        EXPECT_FALSE(test::hasLatinWords(report.skipped[i].reason, kFormats)) << qPrintable(report.skipped[i].reason);
        EXPECT_FALSE(report.skipped[i].detail.empty());
    }
    EXPECT_EQ(namesIn(target.path()), (QStringList{"a.jpg", "c.gif"}));
    // The first a.jpg is the one written.
    EXPECT_EQ(test::readBytes(target.filePath("a.jpg")), windowSave(src("a.jpg"), {16, 16}, 50, target.path()));
}

TEST_F(BatchEngineTest, AFailingDestinationStopsTheRunWithNoPartialFile) {
    // Flat pictures compress to a few hundred bytes, noise to tens of
    // kilobytes: a file size limit between the two stands in for a full disk.
    for (const char* name : {"1.bmp", "2.bmp", "4.bmp", "5.bmp"})
        ASSERT_TRUE(test::markedPicture(200, 200).save(src(name)));
    ASSERT_TRUE(noise(200, 200).save(src("3.bmp")));
    ASSERT_TRUE(test::writeBytes(target.filePath("3.bmp"), "kept"));
    const QStringList sources = ListBatchSources(source.path());

    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int lastDone = 0;
    const BatchReport report =
        RunBatch(sources, target.path(), {200, 200, 95, 1}, [&](int done, int) { lastDone = done; });
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(report.written, 2);
    EXPECT_EQ(lastDone, 2);
    ASSERT_TRUE(report.stopped);
    EXPECT_EQ(report.stopped->file, target.filePath("3.bmp"));
    EXPECT_FALSE(test::hasLatinWords(report.stopped->reason, {})) << qPrintable(report.stopped->reason);
    // The two finished files stay, the old 3.bmp is untouched, nothing else.
    EXPECT_EQ(namesIn(target.path()), (QStringList{"1.bmp", "2.bmp", "3.bmp"}));
    EXPECT_EQ(test::readBytes(target.filePath("3.bmp")), "kept");

    // A destination that does not exist: stopped before any file.
    const BatchReport missing = RunBatch(sources, target.filePath("missing"), {20, 20, 50, 0}, {});
    EXPECT_EQ(missing.written, 0);
    ASSERT_TRUE(missing.stopped);
    EXPECT_EQ(missing.stopped->reason, QStringLiteral("目标文件夹不存在。"));
}

TEST_F(BatchEngineTest, SameFolderReplacesEachSourceByItsJpeg) {
    const QStringList names = {"a.jpg", "b.bmp", "c.gif", "d.jpg"};
    for (const QString& name : names)
        ASSERT_TRUE(test::writeBytes(source.filePath(name), test::jpegBytes(test::markedPicture(640, 480))));
    const QByteArray expected = windowSave(src("a.jpg"), {64, 48}, 80, target.path());
    BatchSettings replacing{64, 48, 80, 2};
    replacing.overwriteOriginals = true;  // as the window sets it once the user has agreed
    const BatchReport report = RunBatch(ListBatchSources(source.path()), source.path(), replacing, {});
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(namesIn(source.path()), names);
    for (const QString& name : names) EXPECT_EQ(test::readBytes(source.filePath(name)), expected) << qPrintable(name);
}

// A cancel set before the run starts nothing; one set after the first file
// lets the picture in flight finish (one worker: at most one) and starts no
// other. Whatever is in the destination then is a whole file.
TEST_F(BatchEngineTest, ACancelStartsNoFurtherPictureAndLeavesOnlyWholeFiles) {
    const int count = 24;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(test::writeBytes(source.filePath(QStringLiteral("p%1.jpg").arg(i)),
                                     test::jpegBytes(test::markedPicture(1600, 1200))));
    const QStringList sources = ListBatchSources(source.path());
    for (const int cancelAfter : {0, 1}) {
        SCOPED_TRACE(cancelAfter);
        QTemporaryDir out;
        std::atomic<bool> cancel{cancelAfter == 0};
        BatchSettings settings{90, 60, 75, 1};
        settings.cancel = &cancel;
        qsizetype presentAtCancel = 0;
        const BatchReport report = RunBatch(sources, out.path(), settings, [&](int done, int total) {
            EXPECT_EQ(total, count);
            if (done < cancelAfter || cancel) return;
            presentAtCancel = namesIn(out.path()).size();
            cancel = true;
        });
        EXPECT_TRUE(report.skipped.isEmpty());
        EXPECT_FALSE(report.stopped);
        const QStringList written = namesIn(out.path());
        EXPECT_EQ(written.size(), report.written);
        EXPECT_EQ(report.cancelled, report.written < count);
        if (cancelAfter == 0) EXPECT_EQ(report.written, 0);
        else EXPECT_LE(report.written, presentAtCancel + 1);
        for (const QString& name : written)
            EXPECT_EQ(QImage::fromData(test::readBytes(out.filePath(name)), "JPG").size(), QSize(90, 60))
                << qPrintable(name);
    }

    // A run that was never cancelled says so.
    QTemporaryDir out;
    std::atomic<bool> cancel{false};
    BatchSettings settings{90, 60, 75, 2};
    settings.cancel = &cancel;
    const BatchReport report = RunBatch(sources, out.path(), settings);
    EXPECT_FALSE(report.cancelled);
    EXPECT_EQ(report.written, count);
}

}  // namespace

namespace velmoran_safety {

using namespace velmoran;

// A source folder of three small pictures and an empty destination.
struct TwoFolders {
    QTemporaryDir root;
    QString src, dst;
    TwoFolders() : src(root.filePath("src")), dst(root.filePath("dst")) {
        QDir(root.path()).mkdir("src");
        QDir(root.path()).mkdir("dst");
        for (const char* name : {"a.jpg", "b.bmp", "c.jpg"})
            test::markedPicture(40, 30).save(src + "/" + name, QString(name).endsWith("bmp") ? "BMP" : "JPEG");
    }
};

BatchSettings smallSettings() {
    BatchSettings s;
    s.width = 8;
    s.height = 6;
    s.jobs = 4;
    return s;
}

TEST(BatchSafety, RunsWithTheWorkersThatCouldStart) {
    // The system refuses every thread after the first `allowed`: the run
    // goes on with those (with this thread alone when none started).
    for (int allowed : {0, 1, 3}) {
        SCOPED_TRACE(allowed);
        TwoFolders f;
        int started = 0;
        const ThreadStarter refusing = [&](std::function<void()> body) {
            if (started == allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread(std::move(body));
        };
        int progressCalls = 0;
        const BatchReport report = RunBatch(ListBatchSources(f.src), f.dst, smallSettings(),
                                            [&](int, int) { ++progressCalls; }, refusing);
        EXPECT_EQ(report.written, 3);
        EXPECT_TRUE(report.ok());
        EXPECT_EQ(progressCalls, 3);
        EXPECT_EQ(namesIn(f.dst), (QStringList{"a.jpg", "b.bmp", "c.jpg"}));
    }
}

TEST(BatchSafety, ParallelChecksVisitEveryIndexOnceWithTheThreadsThatCouldStart) {
    for (int allowed : {0, 1, 3}) {
        SCOPED_TRACE(allowed);
        int started = 0;
        const ThreadStarter refusing = [&](std::function<void()> body) {
            if (started == allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread(std::move(body));
        };
        std::vector<std::atomic<int>> visits(5000);
        forEachIndex(visits.size(), 8, [&](std::size_t i) { ++visits[i]; }, refusing);
        EXPECT_EQ(started, allowed);
        for (std::size_t i = 0; i < visits.size(); ++i) ASSERT_EQ(visits[i], 1) << i;
    }
    int calls = 0;
    forEachIndex(0, 4, [&](std::size_t) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(BatchSafety, ADestinationThatIsASourceByAnotherPathIsSkippedUnlessAllowed) {
    TwoFolders f;
    ASSERT_EQ(::symlink("../src/a.jpg", QFile::encodeName(f.dst + "/a.jpg").constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(f.src + "/b.bmp").constData(), QFile::encodeName(f.dst + "/b.bmp").constData()), 0);
    const QByteArray a = test::readBytes(f.src + "/a.jpg"), b = test::readBytes(f.src + "/b.bmp");
    BatchReport report = RunBatch(ListBatchSources(f.src), f.dst, smallSettings());
    EXPECT_EQ(report.written, 1);
    ASSERT_EQ(report.skipped.size(), 2);
    EXPECT_EQ(report.skipped[0].file, f.src + "/a.jpg");
    EXPECT_NE(report.skipped[0].detail.find("is a source file of this batch"), std::string::npos);
    EXPECT_EQ(test::readBytes(f.src + "/a.jpg"), a);
    EXPECT_EQ(test::readBytes(f.src + "/b.bmp"), b);

    BatchSettings allowed = smallSettings();
    allowed.overwriteOriginals = true;
    report = RunBatch(ListBatchSources(f.src), f.dst, allowed);
    EXPECT_EQ(report.written, 3);
    EXPECT_EQ(QImage(f.src + "/a.jpg").size(), QSize(8, 6));  // through the link
}

TEST(BatchSafety, NamesThatAreNotUtf8AreListedReadAndWrittenAsTheirBytes) {
    TwoFolders f;
    const QByteArray latin1 = QFile::encodeName(f.src) + "/caf\xE9.jpg";
    ASSERT_EQ(::rename(QFile::encodeName(f.src + "/c.jpg").constData(), latin1.constData()), 0);
    const QStringList sources = ListBatchSources(f.src);
    ASSERT_EQ(sources.size(), 3);
    EXPECT_EQ(fileNameBytes(sources[2]), latin1);
    const BatchReport report = RunBatch(sources, f.dst, smallSettings());
    EXPECT_EQ(report.written, 3);
    EXPECT_TRUE(report.ok());
    struct stat st {};
    EXPECT_EQ(::stat((QFile::encodeName(f.dst) + "/caf\xE9.jpg").constData(), &st), 0);
}

TEST(BatchSafety, AFifoInTheDestinationIsSkippedAndLeftAlone) {
    TwoFolders f;
    ASSERT_EQ(::mkfifo(QFile::encodeName(f.dst + "/a.jpg").constData(), 0644), 0);
    const BatchReport report = RunBatch(ListBatchSources(f.src), f.dst, smallSettings());
    EXPECT_EQ(report.written, 2);
    ASSERT_EQ(report.skipped.size(), 1);
    EXPECT_FALSE(report.stopped);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(f.dst + "/a.jpg").constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(BatchSafety, PicturesWaitForTheMemoryBudgetAndALargerOneRunsAlone) {
    // Budget 100: 60 and 60 cannot be held together; 150 waits until
    // nothing is held, and then runs.
    MemoryBudget budget(100);
    std::atomic<int> held{0}, most{0};
    std::vector<std::thread> threads;
    for (std::size_t bytes : {60u, 60u, 150u, 30u, 60u}) {
        threads.emplace_back([&, bytes] {
            budget.acquire(bytes);
            const int now = held += int(bytes);
            for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {}
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            held -= int(bytes);
            budget.release(bytes);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(held, 0);
    EXPECT_LE(most, 150);  // the large one alone; others never above 100 together
    EXPECT_NE(most, 120);
    // Pictures larger than the whole budget each run alone, and the run ends.
    TwoFolders f;
    BatchSettings tiny = smallSettings();
    tiny.memoryBudget = 1;
    EXPECT_EQ(RunBatch(ListBatchSources(f.src), f.dst, tiny).written, 3);
}

}  // namespace velmoran_safety
