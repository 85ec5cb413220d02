#include "cli/batch_run.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/mark_settings.h"
#include "app/worker_threads.h"
#include "cli/batch_report.h"
#include "cli/batch_sources.h"
#include "cli/batch_targets.h"
#include "cli/file_arguments.h"
#include "cli/output_mark.h"
#include "cli/progress_line.h"
#include "encoders/format.h"
#include "imaging/file_names.h"

namespace velmoran::cli {
namespace {

// Sources handed to the workers at once: enough to keep every worker busy to
// the slice's end, few enough that the slice's names take little memory.
constexpr int kSlice = 2048;

std::string bytesOf(const QString& path) { return fileNameBytes(path).toStdString(); }
std::string shown(const QString& path) { return printableFileName(fileNameBytes(path)); }

// ", score median 81.2, lowest 78.0" for the summary; empty without scores.
std::string scoreSummary(std::vector<double> scores) {
    if (scores.empty()) return {};
    std::sort(scores.begin(), scores.end());
    const std::size_t n = scores.size();
    const double median = n % 2 ? scores[n / 2] : (scores[n / 2 - 1] + scores[n / 2]) / 2;
    char text[80];
    std::snprintf(text, sizeof text, ", score median %.1f, lowest %.1f", median, scores.front());
    return text;
}

// True when an output named as its source is written into the source's own
// folder (by any path: the folders are compared by device and inode), where
// it replaces the source; only --overwrite-originals may do that.
class OwnFolderCheck {
public:
    bool replaces(const QString& source, const QString& target) {
        const auto a = folderId(QFileInfo(source).path()), b = folderId(QFileInfo(target).path());
        return a && a == b;
    }

private:
    using Id = std::pair<dev_t, ino_t>;
    std::optional<Id> folderId(const QString& folder) {
        auto found = cache_.find(folder);
        if (found != cache_.end()) return *found;
        if (cache_.size() > 4096) cache_.clear();
        struct stat st {};
        std::optional<Id> id;
        if (::stat(fileNameBytes(folder).constData(), &st) == 0) id = Id{st.st_dev, st.st_ino};
        return cache_[folder] = id;
    }
    QHash<QString, std::optional<Id>> cache_;
};

// Makes `path` and the folders above it that are missing (mode from the umask).
bool makeFolder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0777) == 0 || errno == EEXIST) return true;
    if (errno != ENOENT) return false;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0 || !makeFolder(path.left(slash))) return false;
    return ::mkdir(path.constData(), 0777) == 0 || errno == EEXIST;
}

// Makes each output's folder, remembering the last one made. A folder that
// cannot be made is left to the write, which names it.
class FolderMaker {
public:
    void make(const QString& target) {
        const QString folder = QFileInfo(target).path();
        if (folder != last_ && makeFolder(fileNameBytes(folder))) last_ = folder;
    }

private:
    QString last_;
};

// The size of the file at `path` in bytes; 0 when it cannot be looked at.
std::uint64_t fileBytes(const QString& path) {
    struct stat st {};
    return ::stat(fileNameBytes(path).constData(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

// Sources read together: first as the walk or the list gave them, then, once
// sorted out, those handed to the engine with their destinations.
struct Slice {
    std::vector<BatchSource> read;
    QStringList readTargets;
    QStringList sources, targets;
    BatchReport result;
};

// What the checks asked for found about a source before it is compressed.
enum class Verdict : unsigned char { ToDo, DoneBefore, Marked };

// A run over a stream of sources. While a thread of its own sorts one slice
// out (what is done before, checked on as many threads as the run has
// workers) and has the engine's workers compress the rest, this thread
// gathers the next (walking the folders), so neither waits for the other.
class Run {
public:
    Run(const BatchRequest& request, const BatchSettings& settings, ReportFile& report)
        : request_(request), report_(report),
          line_(stderr, !request.quiet && ::isatty(STDOUT_FILENO) && ::isatty(STDERR_FILENO)) {
        placement_.folder = pathArgument(request.target);
        placement_.sameFolder = request.sameFolder;
        placement_.suffix = QString::fromStdString(request.suffix);
        placement_.keepTree = request.recursive;
        if (request.settings.format != encoders::Format::Jpeg)
            placement_.extension = QString::fromLatin1(encoders::formatName(request.settings.format));
        ownNames_ = request.suffix.empty() && !request.sameFolder && !request.overwriteOriginals;
        settings_ = settings;
        settings_.marker = batchMark(settings_);
        checkThreads_ = settings.jobs > 0 ? settings.jobs : int(std::max(1u, std::thread::hardware_concurrency()));
    }

    // Returns the exit status, or -1 with `refusal` set for a usage mistake.
    int go(SourceStream& stream, std::string& refusal) {
        std::unique_ptr<Slice> running;
        std::thread engine;
        bool ended = false;
        for (;;) {
            auto next = std::make_unique<Slice>();
            if (!gather(stream, *next, ended, refusal)) {
                if (engine.joinable()) engine.join();
                return -1;
            }
            if (engine.joinable()) {
                engine.join();
                account(*running);
            }
            if (stopped_) {
                notDone_ += int(next->read.size());
                break;
            }
            if (next->read.empty() && ended) break;
            running = std::move(next);
            engine = std::thread([this, slice = running.get()] {
                sortOut(*slice);
                compress(*slice);
            });
        }
        // What a stop left unread still counts as not done.
        BatchSource source;
        while (stopped_ && !ended && stream.next(source))
            if (request_.shard.contains(bytesOf(source.relative))) ++notDone_;
        line_.end();
        summarise();
        return failed_ || stopped_ ? 1 : 0;
    }

private:
    // Reads sources into `slice` until it is full or the stream ends.
    bool gather(SourceStream& stream, Slice& slice, bool& ended, std::string& refusal) {
        BatchSource source;
        while (!ended && slice.read.size() < std::size_t(kSlice)) {
            if (!stream.next(source)) {
                ended = totalKnown_ = true;
                break;
            }
            if (!request_.shard.contains(bytesOf(source.relative))) continue;
            ++seen_;
            if (!take(source, slice, refusal)) return false;
            showProgress();
        }
        showProgress();
        return true;
    }

    // Adds a source and its destination to the slice. A source the run would
    // replace under its own name is refused before the slice starts.
    bool take(const BatchSource& source, Slice& slice, std::string& refusal) {
        const QString target = targetFor(source, placement_);
        if (ownNames_ && own_.replaces(source.path, target)) {
            refusal = "the sources are in DST and would be replaced (" + shown(source.path) +
                      "); give --overwrite-originals to replace them";
            return false;
        }
        slice.read.push_back(source);
        slice.readTargets << target;
        return true;
    }

    // On the slice's thread: each source checked (output done before, mark
    // carried) in parallel, since a resumed run does little else; then, in
    // the order read, those done before reported and the others queued.
    void sortOut(Slice& slice) {
        std::vector<Verdict> verdicts(slice.read.size(), Verdict::ToDo);
        if (request_.skipExisting || request_.skipCompressed)
            forEachIndex(verdicts.size(), checkThreads_, [&](std::size_t i) {
                verdicts[i] = verdictOf(slice.read[i], slice.readTargets[qsizetype(i)]);
            });
        for (std::size_t i = 0; i < verdicts.size(); ++i) {
            const BatchSource& source = slice.read[i];
            const QString& target = slice.readTargets[qsizetype(i)];
            if (verdicts[i] != Verdict::ToDo) {
                recordDoneBefore(source, target, verdicts[i]);
                continue;
            }
            if (request_.recursive) folders_.make(target);
            slice.sources << source.path;
            slice.targets << target;
        }
        slice.read.clear();
        slice.readTargets.clear();
    }

    Verdict verdictOf(const BatchSource& source, const QString& target) const {
        if (request_.skipExisting && alreadyDone(source, target)) return Verdict::DoneBefore;
        if (request_.skipCompressed && carriesMark(bytesOf(source.path))) return Verdict::Marked;
        return Verdict::ToDo;
    }

    void recordDoneBefore(const BatchSource& source, const QString& target, Verdict verdict) {
        ReportLine line;
        line.status = "skipped";
        if (report_.isOpen()) {  // the names only for the report: a resumed run skips most sources
            line.src = bytesOf(source.path);
            line.dst = bytesOf(target);
            line.reason = verdict == Verdict::DoneBefore ? "the output exists, is whole and is newer than the source"
                                                         : "already written by Velmoran";
            line.bytesIn = source.bytes >= 0 ? std::uint64_t(source.bytes) : fileBytes(source.path);
        }
        record(line);
        showProgress();
    }

    // On the engine's thread.
    void compress(Slice& slice) {
        slice.result = RunBatchTo(
            slice.sources, slice.targets, settings_, [this](int, int) { showProgress(); },
            [this, &slice](const BatchFileResult& r) { fileDone(slice, r); });
    }

    // On this thread once the slice's workers have ended.
    void account(const Slice& slice) {
        const BatchReport& result = slice.result;
        written_ += result.written;
        copied_ += result.copiedUnchanged;
        scores_.insert(scores_.end(), result.scores.begin(), result.scores.end());
        for (const BatchFailure& f : result.skipped)
            std::fprintf(stderr, "velmoran-cli batch: %s: skipped: %s\n", shown(f.file).c_str(),
                         printable(f.detail).c_str());
        failed_ += int(result.skipped.size());
        if (result.stopped) {
            std::fprintf(stderr, "velmoran-cli batch: %s: stopped: %s\n", shown(result.stopped->file).c_str(),
                         printable(result.stopped->detail).c_str());
            stopped_ = true;
            notDone_ += int(slice.sources.size()) - result.written - int(result.skipped.size());
        }
    }

    // From a worker, one at a time.
    void fileDone(const Slice& slice, const BatchFileResult& r) {
        ReportLine line;
        line.src = bytesOf(slice.sources[r.index]);
        line.dst = bytesOf(slice.targets[r.index]);
        line.bytesIn = fileBytes(slice.sources[r.index]);
        if (r.written) {
            line.bytesOut = r.bytesOut;
            line.width = r.size.width();
            line.height = r.size.height();
            line.quality = r.quality;
            line.score = r.score;
            if (r.copied) line.reason = "copied unchanged: compressed it would be larger";
        } else {
            line.status = "failed";
            if (r.failure) line.reason = r.failure->detail;
        }
        line.ms = r.ms;
        record(line);
    }

    // From this thread and the workers.
    void record(const ReportLine& line) {
        std::lock_guard lock(recordMutex_);
        totals_.add(line);
        ++done_;
        if (line.bytesOut) saved_ += std::int64_t(line.bytesIn) - std::int64_t(line.bytesOut);
        if (!report_.write(line) && !reportFailed_) {
            reportFailed_ = true;
            std::fprintf(stderr, "velmoran-cli batch: the report cannot be written further\n");
        }
    }

    void showProgress() {
        std::lock_guard lock(lineMutex_);
        line_.update(done_, seen_, totalKnown_, saved_);
    }

    void summarise() const {
        if (request_.quiet) return;
        std::printf("%d written", written_);
        if (request_.settings.skipLarger)
            std::printf(" (%d copied unchanged: compressed they would be larger)", copied_);
        std::printf(", %d skipped", failed_);
        if (totals_.skipped) std::printf(", %llu done before", (unsigned long long)totals_.skipped);
        if (stopped_) std::printf(", stopped with %d not done", notDone_);
        std::printf("%s\n", scoreSummary(scores_).c_str());
        if (request_.report) {
            const long long saved = (long long)totals_.bytesIn - (long long)totals_.bytesOut;
            std::printf("%llu bytes in, %llu bytes out, %lld bytes saved", (unsigned long long)totals_.bytesIn,
                        (unsigned long long)totals_.bytesOut, saved);
            if (totals_.bytesIn) std::printf(" (%.1f %%)", 100.0 * double(saved) / double(totals_.bytesIn));
            std::printf("\n");
        }
    }

    const BatchRequest& request_;
    ReportFile& report_;
    ProgressLine line_;
    Placement placement_;
    BatchSettings settings_;
    OwnFolderCheck own_;
    bool ownNames_ = false;  // outputs take their sources' names and may not replace them
    FolderMaker folders_;  // on the slice's thread
    int checkThreads_ = 1;
    std::atomic<std::uint64_t> seen_{0}, done_{0};
    std::atomic<bool> totalKnown_{false};
    std::atomic<std::int64_t> saved_{0};
    std::mutex recordMutex_, lineMutex_;
    Totals totals_;  // under recordMutex_
    std::vector<double> scores_;  // of the lossy files written, when measured
    int written_ = 0, copied_ = 0, failed_ = 0, notDone_ = 0;
    bool stopped_ = false;
    bool reportFailed_ = false;
};

}  // namespace

int runBatchRequest(const BatchRequest& request, const BatchSettings& settings,
                    const std::function<int(const std::string&)>& usageError) {
    const QString src = pathArgument(request.source);
    std::unique_ptr<SourceStream> stream;
    std::ifstream listFile;
    if (request.filesFrom) {
        std::istream* in = &std::cin;
        if (*request.filesFrom != "-") {
            listFile.open(*request.filesFrom);
            if (!listFile) return usageError("cannot read the list '" + *request.filesFrom + "'");
            in = &listFile;
        }
        stream = std::make_unique<ListStream>(src, *in);
    } else {
        WalkOptions walk;
        walk.recursive = request.recursive;
        walk.followLinks = request.followLinks;
        if (!request.sameFolder) walk.skipFolder = pathArgument(request.target);
        stream = std::make_unique<FolderWalk>(src, walk, [](const std::string& message) {
            std::fprintf(stderr, "velmoran-cli batch: %s\n", printable(message).c_str());
        });
    }
    ReportFile report;
    std::string error;
    if (request.report && !report.open(*request.report, error)) return usageError(error);
    Run run(request, settings, report);
    const int status = run.go(*stream, error);
    return status < 0 ? usageError(error) : status;
}

}  // namespace velmoran::cli
