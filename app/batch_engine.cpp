#include "app/batch_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <numeric>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/memory_budget.h"
#include "app/picture_encoder.h"
#include "app/preview_decoder.h"
#include "codecs/sink.h"
#include "imaging/failure_text.h"
#include "imaging/file_names.h"
#include "platform/natural_order.h"
#include "platform/name_pattern.h"
#include "imaging/picture_jpeg.h"
#include "platform/new_picture.h"
#include "imaging/picture_formats.h"
#include "imaging/picture_metadata.h"
#include "jpeg/quality_for_size.h"
#include "imaging/turbo_jpeg.h"
#include "app/picture_score.h"

namespace velmoran {
namespace {

BatchFailure failure(const QString& file, const QString& reason, std::string detail) {
    return BatchFailure{file, reason, std::move(detail)};
}

// Write failures that concern one file's name rather than the destination
// as a whole: the run skips that file and goes on.
bool onlyThisFile(const codecs::Result& result) {
    return result.status != codecs::Status::IoError || result.systemError == EISDIR ||
           result.systemError == ENAMETOOLONG || result.systemError == codecs::kNotARegularFile;
}

using FileId = std::pair<dev_t, ino_t>;

// The file `path` leads to (links followed); nothing when it does not exist.
std::optional<FileId> fileIdOf(const QString& path) {
    struct stat st {};
    if (::stat(fileNameBytes(path).constData(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

qint64 fileSizeOf(const QString& path) {
    struct stat st {};
    return ::stat(fileNameBytes(path).constData(), &st) == 0 ? qint64(st.st_size) : 0;
}

// The whole file; empty when it cannot be read whole.
QByteArray readWhole(const QString& path) {
    QFile file;
    const int fd = ::open(fileNameBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) ::close(fd);
        return {};
    }
    QByteArray bytes = file.readAll();
    return bytes.size() == file.size() ? bytes : QByteArray();
}

// The memory a picture takes while it is made, from its header alone: the
// decoded source and the new picture with its coded copy. A GIF's logical
// screen counts, since the reader draws the first frame on all of it. 0 when
// the header tells nothing (the picture then fails to load anyway, or is a
// metafile drawn at its own small size).
std::size_t pictureCost(const QString& path, const BatchSettings& settings) {
    QFile file;
    const int fd = ::open(fileNameBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) ::close(fd);
        return 0;
    }
    const QByteArray head = file.peek(10);
    QImageReader reader(&file);
    QSize size = reader.size();
    if (head.startsWith("GIF8") && head.size() == 10)
        size = size.expandedTo(QSize(uchar(head[6]) | uchar(head[7]) << 8, uchar(head[8]) | uchar(head[9]) << 8));
    if (!size.isValid()) return 0;
    const auto pixels = std::size_t(size.width()) * std::size_t(size.height());
    const std::size_t newPixels =
        settings.scaleDivisor > 0 ? pixels / std::size_t(settings.scaleDivisor * settings.scaleDivisor)
                                  : std::size_t(settings.width) * std::size_t(settings.height);
    return pixels * 4 + newPixels * 8;
}

// What the workers share. Sources are taken largest first; results are
// written under the mutex, which the caller's thread waits on.
struct Run {
    Run(const QStringList& list, QStringList destinations, const BatchSettings& settings, BatchFileDone done)
        : sources(list), targets(std::move(destinations)), settings(settings), quality(settings.quality),
          maxBytes(settings.maxBytes), minScore(settings.minScore),
          measureScores(settings.measureScores || settings.minScore > 0), keepMetadata(settings.keepMetadata),
          skipLarger(settings.skipLarger), cancel(settings.cancel),
          budget(settings.memoryBudget ? settings.memoryBudget : defaultMemoryBudget()), fileDone(std::move(done)),
          skipped(std::size_t(list.size())) {
        output.jpeg.metadata.comment = settings.marker;
        output.format = settings.format;
        output.quality = settings.quality;
        output.lossless = settings.lossless && encoders::hasLosslessMode(settings.format);
        output.effort = settings.effort;
        output.jpeg.progressive = settings.progressive;
        output.jpeg.trellis = settings.trellis;
        // Largest files first: a long picture started last would leave the
        // other workers idle at the end.
        std::vector<qint64> bytes;
        for (const QString& source : list) {
            bytes.push_back(fileSizeOf(source));
            if (auto id = fileIdOf(source)) sourceIds.insert(*id);
        }
        order.resize(bytes.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return bytes[a] > bytes[b]; });
        size.custom = settings.scaleDivisor == 0 && !settings.fit;
        size.fit = settings.scaleDivisor == 0 && settings.fit;
        size.scaleDivisor = settings.scaleDivisor;
        size.width = settings.width;
        size.height = settings.height;
        // A kept profile goes with pixels left in it.
        size.load.keepProfile = settings.keepMetadata;
        size.load.keepAlpha = encoders::takesAlpha(settings.format);
    }

    const QStringList& sources;
    QStringList targets;        // destination path per source; empty for a repeated name
    const BatchSettings& settings;
    std::set<FileId> sourceIds;  // the files of the sources, links followed
    std::vector<int> order;     // the sources in the order they are taken
    SizeRequest size;
    int quality = 0;
    std::size_t maxBytes = 0;
    double minScore = 0;
    bool measureScores = false;
    bool keepMetadata = false;
    bool skipLarger = false;
    const std::atomic<bool>* cancel = nullptr;
    OutputSettings output;  // format and coding; the metadata is set per picture
    MemoryBudget budget;
    BatchFileDone fileDone;

    std::atomic<int> next{0};
    std::atomic<bool> stop{false};

    bool cancelled() const { return cancel && cancel->load(); }

    std::mutex mutex;
    std::condition_variable changed;
    int finished = 0;
    int running = 0;
    int written = 0;
    int copiedUnchanged = 0;
    std::vector<double> scores;
    std::vector<std::optional<BatchFailure>> skipped;  // per source
    std::optional<BatchFailure> stopped;
    QImage lastPicture;
    QSize lastSourceSize;
};

enum class Outcome { Written, Copied, Skipped, Stopped };

// One worker: its loader, stretched picture and encoder keep their memory
// from picture to picture.
class Worker {
public:
    explicit Worker(Run& run) : run_(run) {}

    void work() {
        // The stop and the cancel are looked at before a picture is taken, so
        // a cancelled run leaves no picture half done.
        for (int k = 0; !run_.stop && !run_.cancelled() && (k = run_.next++) < run_.sources.size();) {
            const int i = run_.order[std::size_t(k)];
            std::optional<BatchFailure> why;
            const auto start = std::chrono::steady_clock::now();
            size_ = 0, quality_ = 0;
            const Outcome outcome = compress(i, why);
            const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
            finish(i, outcome, std::move(why), spent.count());
        }
        std::lock_guard lock(run_.mutex);
        --run_.running;
        run_.changed.notify_all();
    }

private:
    Outcome compress(int i, std::optional<BatchFailure>& why) {
        const QString& source = run_.sources[i];
        const QString& target = run_.targets[i];
        if (target.isEmpty()) {
            why = failure(source, QStringLiteral("前面已有同名的文件，不能写到同一个目标文件。"),
                          "an earlier file of this batch has the same name");
            return Outcome::Skipped;
        }
        if (replacesASource(source, target, why)) return Outcome::Skipped;
        const std::size_t cost = pictureCost(source, run_.settings);
        run_.budget.acquire(cost);
        const Outcome outcome = compressWithin(i, why);
        run_.budget.release(cost);
        return outcome;
    }

    // Without --overwrite-originals, a destination that is a source file of
    // the run by any path (a link to it, the same folder) is left alone.
    bool replacesASource(const QString& source, const QString& target, std::optional<BatchFailure>& why) const {
        if (run_.settings.overwriteOriginals) return false;
        const auto id = fileIdOf(target);
        if (!id || !run_.sourceIds.count(*id)) return false;
        why = failure(source, QStringLiteral("目标文件就是这次压缩的一张原图片（同一文件夹或链接），原图片没有替换。"),
                      "its destination " + fileNameBytes(target).toStdString() +
                          " is a source file of this batch (give --overwrite-originals to replace it)");
        return true;
    }

    Outcome compressWithin(int i, std::optional<BatchFailure>& why) {
        const QString& source = run_.sources[i];
        const QString& target = run_.targets[i];
        // The source is read completely here, before anything is written.
        makeNewPictureInto(loader_, source, run_.size, picture_);
        if (!picture_.ok()) {
            why = failure(source, picture_.source.why, picture_.source.reason);
            return Outcome::Skipped;
        }
        OutputSettings options = run_.output;
        if (run_.keepMetadata) {
            options.jpeg.metadata = metadataForCopy(source, picture_.size);
            options.jpeg.metadata.icc = picture_.source.iccProfile.toStdString();  // the profile the pixels are in, if any
            options.jpeg.metadata.comment = run_.output.jpeg.metadata.comment;
        }
        if (!encode(source, options, why)) return Outcome::Skipped;
        // Never bigger: the source itself when it is smaller than its compression.
        QByteArray original;
        if (run_.skipLarger && qint64(size_) > fileSizeOf(source)) original = readWhole(source);
        const bool copy = !original.isEmpty() && std::size_t(original.size()) < size_;
        if (copy) size_ = std::size_t(original.size());
        if (run_.stop) return Outcome::Stopped;
        // A copy keeps the source's own name, so its extension still tells its format.
        const QString copyTarget = QFileInfo(target).dir().filePath(QFileInfo(source).fileName());
        if (copy && copyTarget != target && replacesASource(source, copyTarget, why)) return Outcome::Skipped;
        const codecs::Result written =
            copy ? codecs::writeFileAtomically(fileNameBytes(copyTarget).toStdString(),
                                               reinterpret_cast<const std::uint8_t*>(original.constData()),
                                               std::size_t(original.size()))
                 : codecs::writeFileAtomically(fileNameBytes(target).toStdString(), data_, size_);
        if (written) return copy ? Outcome::Copied : Outcome::Written;
        why = failure(onlyThisFile(written) ? source : target,
                      QStringLiteral("无法写入目标文件（%1）。").arg(writeFailureText(written)), written.message);
        if (onlyThisFile(written)) return Outcome::Skipped;
        run_.stop = true;
        return Outcome::Stopped;
    }

    // The file's bytes into data_ and size_ (and a lossy file's score into
    // score_ when the run measures them): at the run's quality, at the
    // highest one within the run's largest size, or at the lowest one
    // reaching its score.
    bool encode(const QString& source, const OutputSettings& options, std::optional<BatchFailure>& why) {
        score_.reset();
        if (run_.minScore > 0) return encodeAtScore(source, options, why);
        if (!encodeFile(source, options, why)) return false;
        if (run_.measureScores && scoreSearchApplies(options)) measureScore(options.format);
        return true;
    }

    // The file decoded back by its format's library and scored against the
    // picture it was made from.
    void measureScore(encoders::Format format) {
        const QSize size = picture_.size;
        if (format == encoders::Format::Jpeg) {
            if (decoder_.decode(data_, size_, size, decoded_) != JpegDecodeStatus::Ok) return;
        } else {
            decoded_ = decodePreview(format, data_, size_);
            if (decoded_.size() != size) return;
        }
        score_ = pictureScore(picture_.image, size.width(), size.height(), decoded_);
    }

    bool encodeAtScore(const QString& source, const OutputSettings& options, std::optional<BatchFailure>& why) {
        const int w = picture_.size.width(), h = picture_.size.height();
        auto found = options.format == encoders::Format::Jpeg
                         ? qualityForScore(encoder_.jpeg(), decoder_, picture_.image, w, h, run_.minScore, options.jpeg)
                         : qualityForScore(encoder_, picture_.image, w, h, run_.minScore, options);
        if (!found) {
            if (w < 8 || h < 8)
                why = failure(source, QStringLiteral("新图片小于 8 x 8 像素，无法评分。"),
                              "a picture under 8 x 8 pixels cannot be scored");
            else
                why = failure(source, QStringLiteral("无法压缩这张图片。"),
                              "cannot encode: " + encoder_.jpeg().error());
            return false;
        }
        if (!found->reached) {
            char detail[160];
            std::snprintf(detail, sizeof detail, "even quality 100 scores %.1f, less than the %g asked",
                          found->score, run_.minScore);
            why = failure(source,
                          QStringLiteral("即使质量为 100，画质评分也只有 %1，低于 %2。")
                              .arg(found->score, 0, 'f', 1)
                              .arg(run_.minScore),
                          detail);
            return false;
        }
        score_ = found->score;
        withinSize_ = std::move(found->file);
        data_ = withinSize_.data(), size_ = withinSize_.size(), quality_ = found->quality;
        return true;
    }

    bool encodeFile(const QString& source, const OutputSettings& options, std::optional<BatchFailure>& why) {
        const int w = picture_.size.width(), h = picture_.size.height();
        if (run_.maxBytes == 0) {
            if (!encoder_.encode(picture_.image, w, h, options)) {
                why = failure(source, QStringLiteral("无法压缩这张图片。"), "cannot encode: " + encoder_.error());
                return false;
            }
            data_ = encoder_.data(), size_ = encoder_.size(), quality_ = run_.quality;
            return true;
        }
        auto found = qualityWithinSize(encoder_, picture_.image, w, h, run_.maxBytes, options);
        if (!found || (found->quality > 0 && found->file.empty())) {
            why = failure(source, QStringLiteral("无法压缩这张图片。"), "cannot encode: " + encoder_.error());
            return false;
        }
        if (found->quality == 0) {
            why = failure(source,
                          QStringLiteral("即使质量为 1，新图片也有 %1 字节，超过了 %2 字节。")
                              .arg(found->bytes)
                              .arg(run_.maxBytes),
                          "even quality 1 gives " + std::to_string(found->bytes) + " bytes, more than the " +
                              std::to_string(run_.maxBytes) + " allowed");
            return false;
        }
        withinSize_ = std::move(found->file);
        data_ = withinSize_.data(), size_ = withinSize_.size(), quality_ = found->quality;
        return true;
    }

    void finish(int i, Outcome outcome, std::optional<BatchFailure> why, double ms) {
        std::lock_guard lock(run_.mutex);
        if (run_.fileDone && outcome != Outcome::Stopped) tell(i, outcome, why, ms);
        switch (outcome) {
        case Outcome::Copied: ++run_.copiedUnchanged; [[fallthrough]];
        case Outcome::Written:
            ++run_.written;
            if (outcome == Outcome::Written && score_) run_.scores.push_back(*score_);
            if (i == run_.sources.size() - 1) {
                run_.lastPicture = picture_.image.copy();
                run_.lastSourceSize = picture_.source.size;
            }
            break;
        case Outcome::Skipped: run_.skipped[i] = std::move(why); break;
        case Outcome::Stopped:
            // The first destination failure is the one reported; a file given
            // up because of it counts as not done.
            if (why && !run_.stopped) run_.stopped = std::move(why);
            return;
        }
        ++run_.finished;
        run_.changed.notify_all();
    }

    // The file's result to the run's per-file callback.
    void tell(int i, Outcome outcome, const std::optional<BatchFailure>& why, double ms) const {
        BatchFileResult result;
        result.index = i;
        result.written = outcome != Outcome::Skipped;
        result.copied = outcome == Outcome::Copied;
        if (result.written) {
            result.bytesOut = size_;
            result.size = picture_.size;
            if (!result.copied) result.quality = quality_, result.score = score_;
        } else {
            result.failure = why;
        }
        result.ms = ms;
        run_.fileDone(result);
    }

    Run& run_;
    PictureLoader loader_;
    NewPicture picture_;
    PictureEncoder encoder_;
    JpegDecoder decoder_;
    QImage decoded_;
    std::optional<double> score_;           // a lossy file's score, when measured
    std::vector<std::uint8_t> withinSize_;  // the file a size or score search found
    const std::uint8_t* data_ = nullptr;    // the file to write
    std::size_t size_ = 0;
    int quality_ = 0;                       // the quality data_ was coded at
};

// The name a source's file takes: its own for JPEG, else with the format's
// extension in place of its own ("photo.jpg" as "photo.webp").
QString targetName(const QString& source, encoders::Format format) {
    const QFileInfo info(source);
    if (format == encoders::Format::Jpeg || info.fileName().isEmpty()) return info.fileName();
    const QString extension = QString::fromLatin1(encoders::formatName(format));
    const QString base = info.completeBaseName();
    return (base.isEmpty() ? info.fileName() : base) + QLatin1Char('.') + extension;
}

// The destination path of every source; empty for a name an earlier source has.
QStringList targetsOf(const QStringList& sources, const QString& folder, encoders::Format format) {
    QStringList targets;
    QSet<QString> names;
    const QDir dir(folder);
    for (const QString& source : sources) {
        const QString name = targetName(source, format);
        const bool repeated = names.contains(name);
        names.insert(name);
        targets << (repeated || name.isEmpty() ? QString() : dir.filePath(name));
    }
    return targets;
}

std::optional<BatchFailure> checkSettings(const BatchSettings& s, const QString& targetFolder) {
    const QSize size(s.width, s.height);
    if (s.scaleDivisor != 0) {
        if (s.scaleDivisor < kMinScaleDivisor || s.scaleDivisor > kMaxScaleDivisor)
            return failure(targetFolder, QStringLiteral("缩小倍数必须在 1 到 10 之间。"),
                           "invalid scale " + std::to_string(s.scaleDivisor));
    } else if (size.isEmpty() || s.width > kMaxNewSide * 10 || s.height > kMaxNewSide * 10 || !newSizeFits(size))
        return failure(targetFolder, QStringLiteral("新图片的宽度或高度无效（%1 x %2）。").arg(s.width).arg(s.height),
                       "invalid size " + std::to_string(s.width) + "x" + std::to_string(s.height));
    if (!(s.minScore >= 0 && s.minScore <= 100))
        return failure(targetFolder, QStringLiteral("画质评分必须在 0 到 100 之间。"),
                       "invalid score " + std::to_string(s.minScore));
    if (s.quality < 1 || s.quality > 100)
        return failure(targetFolder, QStringLiteral("新图片的质量比例必须在 1 到 100 之间。"),
                       "invalid quality " + std::to_string(s.quality));
    return std::nullopt;
}

std::optional<BatchFailure> checkFolder(const QString& targetFolder) {
    struct stat folder {};
    if (targetFolder.isEmpty() || ::stat(fileNameBytes(targetFolder).constData(), &folder) != 0)
        return failure(targetFolder, QStringLiteral("目标文件夹不存在。"), "the destination folder does not exist");
    if (!S_ISDIR(folder.st_mode))
        return failure(targetFolder, QStringLiteral("目标不是文件夹。"), "the destination is not a folder");
    return std::nullopt;
}

int workerCount(int jobs, qsizetype files) {
    int n = jobs > 0 ? jobs : static_cast<int>(std::thread::hardware_concurrency());
    return static_cast<int>(std::clamp<qsizetype>(n, 1, std::max<qsizetype>(files, 1)));
}

// On the caller's thread: one progress call per finished file until every
// worker has ended.
void reportProgress(Run& run, const BatchProgress& progress) {
    const int total = static_cast<int>(run.sources.size());
    int reported = 0;
    const auto tick = std::chrono::milliseconds(kBatchProgressTickMs);
    std::unique_lock lock(run.mutex);
    for (;;) {
        const bool changed =
            run.changed.wait_for(lock, tick, [&] { return run.finished > reported || run.running == 0; });
        const int upto = run.finished;
        const bool ended = run.running == 0;
        lock.unlock();
        if (!changed && progress) progress(reported, total);
        while (reported < upto) {
            ++reported;
            if (progress) progress(reported, total);
        }
        lock.lock();
        if (ended && reported == run.finished) return;
    }
}

// Runs the workers over `run` until every source is done, the run stopped or
// it was cancelled.
BatchReport runWorkers(Run& run, const BatchSettings& settings, const BatchProgress& progress,
                       const ThreadStarter& startThread) {
    BatchReport report;
    const int count = workerCount(settings.jobs, run.sources.size());
    const auto work = [&run] {
        Worker worker(run);
        worker.work();
    };
    run.running = count;
    std::vector<std::thread> threads = startThreads(count, work, startThread);
    {
        std::lock_guard lock(run.mutex);
        run.running -= count - int(threads.size());
    }
    if (threads.empty()) {  // not one more thread: this one does the work
        run.running = 1;
        work();
    }
    reportProgress(run, progress);
    for (std::thread& t : threads) t.join();

    report.written = run.written;
    report.copiedUnchanged = run.copiedUnchanged;
    report.scores = std::move(run.scores);
    for (auto& s : run.skipped)
        if (s) report.skipped << std::move(*s);
    report.stopped = std::move(run.stopped);
    report.cancelled = run.cancelled() && run.next < run.sources.size();  // a source was never started
    report.lastPicture = std::move(run.lastPicture);
    report.lastSourceSize = run.lastSourceSize;
    return report;
}

}  // namespace

QStringList ListBatchSources(const QString& folder) {
    QStringList names;
    const NamePattern pattern(withTodaysPictureNames(QString::fromLatin1(kBatchPattern)));
    const QDir dir(folder);
    // Read as bytes: a name that is not UTF-8 is listed and opened as it is.
    const QByteArray base = fileNameBytes(folder);
    DIR* listing = ::opendir(base.constData());
    if (!listing) return {};
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.') continue;  // hidden, as the panel's list leaves them out
        const QString name = fileNameFromBytes(QByteArray(entry->d_name));
        // Matched on the readable form: patterns do not match unpaired surrogates.
        if (!pattern.matches(printableFileName(name))) continue;
        struct stat st {};
        if (::stat(fileNameBytes(dir.filePath(name)).constData(), &st) == 0 && S_ISREG(st.st_mode)) names << name;
    }
    ::closedir(listing);
    sortNaturally(names);
    QStringList paths;
    for (const QString& name : names) paths << dir.filePath(name);
    return paths;
}

BatchReport RunBatch(const QStringList& sources, const QString& targetFolder, const BatchSettings& settings,
                     const BatchProgress& progress, const ThreadStarter& startThread) {
    BatchReport report;
    if (sources.isEmpty()) return report;
    auto refused = checkSettings(settings, targetFolder);
    if (!refused) refused = checkFolder(targetFolder);
    if (refused) {
        report.stopped = std::move(refused);
        return report;
    }
    Run run(sources, targetsOf(sources, targetFolder, settings.format), settings, {});
    return runWorkers(run, settings, progress, startThread);
}

int SourcesReplaced(const QStringList& sources, const QString& targetFolder, encoders::Format format) {
    std::set<FileId> ids;
    for (const QString& source : sources)
        if (auto id = fileIdOf(source)) ids.insert(*id);
    int replaced = 0;
    for (const QString& target : targetsOf(sources, targetFolder, format)) {
        const auto id = target.isEmpty() ? std::nullopt : fileIdOf(target);
        if (id && ids.count(*id)) ++replaced;
    }
    return replaced;
}

BatchReport RunBatchTo(const QStringList& sources, const QStringList& targets, const BatchSettings& settings,
                       const BatchProgress& progress, const BatchFileDone& fileDone, const ThreadStarter& startThread) {
    BatchReport report;
    if (sources.isEmpty()) return report;
    if (auto refused = checkSettings(settings, QString())) {
        report.stopped = std::move(refused);
        return report;
    }
    QStringList unique;  // a destination an earlier source has is left empty
    QSet<QString> seen;
    for (const QString& target : targets) {
        unique << (seen.contains(target) ? QString() : target);
        seen.insert(target);
    }
    Run run(sources, std::move(unique), settings, fileDone);
    return runWorkers(run, settings, progress, startThread);
}

}  // namespace velmoran
