#include "cli/batch_command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <cstdint>
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/file_arguments.h"
#include "cli/option_values.h"
#include "cli/output_options.h"
#include "imaging/file_names.h"
#include "platform/new_picture.h"
#include "jpeg/quality_for_size.h"
#include "cli/commands.h"

#include <algorithm>
#include <vector>

namespace velmoran::cli {

const char* const kBatchUsage =
    "  batch SRC DST (--size WxH | --scale 1..10 | --fit WxH)\n"
    "        [--quality 1..100 | --max-size N | --score S]\n"
    "        [--jobs N] [--overwrite-originals] [--files-from LIST] [--progressive]\n"
    "        [--keep-metadata] [--skip-larger] [--format jpg|webp|avif|jxl|png] [--lossless]\n"
    "        [--effort 1..10] [--memory-budget N]\n"
    "             write every *.bmp, *.jpg, *.gif and today's formats (*.jpeg, *.png, *.tif,\n"
    "             *.webp, *.heic, *.avif, *.jxl ...) of folder SRC (letter case ignored) as\n"
    "             a JPEG file of the same name in folder DST: exactly W x H pixels, or each\n"
    "             picture's own size divided by --scale; --quality defaults to 50, --jobs\n"
    "             (workers) to one per core. --files-from takes the sources from LIST, one\n"
    "             path a line (relative to SRC; - reads standard input). SRC = DST replaces\n"
    "             the originals and needs --overwrite-originals. Exit status 1 when any file\n"
    "             failed. The bytes equal the main window's save. --fit, --max-size,\n"
    "             --progressive and --keep-metadata as for compress (a file too large even at\n"
    "             quality 1 is skipped); --skip-larger copies a source unchanged when its\n"
    "             compressed file would be larger (counted in the summary). --format\n"
    "             writes another format (see below) as NAME.webp, NAME.avif, ... (the\n"
    "             source's extension replaced); JPEG files keep their source's name.\n"
    "             --score S as for compress (JPEG only; a file short of S even at quality\n"
    "             100 is skipped); with it or --verbose the summary gives the median and\n"
    "             lowest score of the JPEG files written.\n"
    "             A destination that is a source file by another path (a link) is skipped\n"
    "             unless --overwrite-originals; a second run replacing the originals of\n"
    "             the same folder is refused while one runs. --memory-budget N (bytes, or\n"
    "             with K, M or G) is the memory the workers share, by default half of what\n"
    "             is available: a picture that does not fit waits, one larger than all of\n"
    "             it runs alone. -- ends the options.\n";

namespace {

constexpr int kMaxJobs = 256;

// "640x480": whole pixels as the window's custom size takes them.
bool parseSize(const std::string& text, BatchSettings& settings) {
    double w = 0, h = 0;
    if (!parseSides(text, w, h)) return false;
    const QSize pixels = newPixelSize(QSizeF(w, h), true);
    settings.width = pixels.width();
    settings.height = pixels.height();
    return true;
}

QString qpath(const std::string& path) { return pathArgument(path); }
std::string spath(const QString& path) { return printable(fileNameBytes(path).toStdString()); }

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "512M", "2G": bytes, or kilobytes, megabytes or gigabytes of 1024.
std::optional<std::size_t> parseBudget(const std::string& text) {
    if (!text.empty() && (text.back() == 'G' || text.back() == 'g')) {
        const auto megabytes = parseByteSize(text.substr(0, text.size() - 1) + "M");
        if (megabytes && *megabytes <= SIZE_MAX / 1024) return *megabytes * 1024;
        return std::nullopt;
    }
    return parseByteSize(text);
}

// Holds an advisory lock on the destination folder while its originals are
// replaced, so that a second run on it refuses instead of compressing the
// same files again. The lock goes with the process.
bool lockFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;  // nothing to lock by; the run itself will say what is wrong
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    ::close(fd);
    return false;
}

// The source paths of LIST, relative ones taken from `folder`. Empty lines
// are passed over.
bool readList(const std::string& list, const QDir& folder, QStringList& sources, std::string& error) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (list != "-") {
        file.open(list);
        if (!file) {
            error = "cannot read the list '" + list + "'";
            return false;
        }
        in = &file;
    }
    std::string line;
    while (std::getline(*in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        sources << QDir::cleanPath(folder.absoluteFilePath(qpath(line)));
    }
    return true;
}

// True when a source lies in the destination folder, so its file would be replaced.
bool replacesAnOriginal(const QStringList& sources, const std::string& target) {
    for (const QString& s : sources)
        if (sameFile(fileNameBytes(QFileInfo(s).absolutePath()).toStdString(), target)) return true;
    return false;
}

// A bar on stderr such as "[##########          ]  12/24".
class ProgressBar {
public:
    explicit ProgressBar(bool shown) : shown_(shown) {}
    void show(int done, int total) {
        if (!shown_) return;
        constexpr int kWidth = 40;
        const int filled = total ? done * kWidth / total : kWidth;
        std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, ' ').c_str(), done, total);
        std::fflush(stderr);
        drawn_ = true;
    }
    void end() {
        if (drawn_) std::fputc('\n', stderr);
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
};

// The decoder's largest buffers (a progressive JPEG's coefficients: 4 bytes
// a pixel) are allocated and freed for every picture. Kept in the heap
// instead of mapped afresh each time, they are not faulted in again page by
// page for the next picture. Only this short-lived process is tuned so.
void keepFreedMemory() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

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

int usageError(const std::string& error) {
    std::fprintf(stderr, "velmoran-cli batch: %s (see velmoran-cli batch --help)\n", printable(error).c_str());
    return 2;
}

}  // namespace

std::optional<BatchRequest> parseBatchArgs(const Args& args, std::string& error) {
    BatchRequest request;
    std::vector<std::string> folders;
    bool scaleGiven = false, sizeGiven = false, fitGiven = false, qualityGiven = false, optionsEnded = false;
    OutputChoice choice;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "--") {
            if (optionsEnded) folders.push_back(arg);
            optionsEnded = true;
            continue;
        }
        const bool takesValue =
            arg == "--scale" || arg == "--size" || arg == "--fit" || arg == "--quality" || arg == "--jobs" ||
            arg == "--files-from" || arg == "--max-size" || arg == "--score" || arg == "--memory-budget";
        if (takesValue && i + 1 >= args.size()) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        BatchSettings& s = request.settings;
        if (arg == "--scale") {
            if (!intOption(arg, args[++i], kMinScaleDivisor, kMaxScaleDivisor, s.scaleDivisor, error))
                return std::nullopt;
            scaleGiven = true;
        } else if (arg == "--size" || arg == "--fit") {
            if (!parseSize(args[++i], s)) {
                error = arg + " must be WxH with whole pixels from 1 to " + std::to_string(kMaxNewSide) + ", not '" +
                        args[i] + "'";
                return std::nullopt;
            }
            (arg == "--fit" ? fitGiven : sizeGiven) = true;
            s.fit = fitGiven;
        } else if (arg == "--quality") {
            if (!intOption(arg, args[++i], 1, 100, s.quality, error)) return std::nullopt;
            qualityGiven = true;
        } else if (arg == "--max-size") {
            const auto bytes = parseByteSize(args[++i]);
            if (!bytes) {
                error = "--max-size must be a whole number of bytes, or of kilobytes or megabytes with K or M "
                        "(200K, 2M), not '" + args[i] + "'";
                return std::nullopt;
            }
            s.maxBytes = *bytes;
        } else if (arg == "--score") {
            if (!scoreOption(arg, args[++i], s.minScore, error)) return std::nullopt;
        } else if (arg == "--progressive") {
            s.progressive = true;
        } else if (arg == "--keep-metadata") {
            s.keepMetadata = true;
        } else if (arg == "--skip-larger") {
            s.skipLarger = true;
        } else if (arg == "--memory-budget") {
            const auto bytes = parseBudget(args[++i]);
            if (!bytes || *bytes == 0) {
                error = "--memory-budget must be a whole number of bytes above 0, or of kilobytes, megabytes or "
                        "gigabytes with K, M or G (512M, 2G), not '" + args[i] + "'";
                return std::nullopt;
            }
            s.memoryBudget = *bytes;
        } else if (arg == "--jobs") {
            if (!intOption(arg, args[++i], 1, kMaxJobs, s.jobs, error)) return std::nullopt;
        } else if (arg == "--files-from") {
            request.filesFrom = args[++i];
        } else if (arg == "--overwrite-originals") {
            request.overwriteOriginals = s.overwriteOriginals = true;
        } else if (takeOutputOption(args, i, choice, error)) {
            if (!error.empty()) return std::nullopt;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        } else {
            folders.push_back(arg);
        }
    }
    if (int(scaleGiven) + int(sizeGiven) + int(fitGiven) != 1) {
        error = !scaleGiven && !sizeGiven && !fitGiven ? "give --size WxH or --scale N, or --fit WxH"
                : fitGiven                             ? "--fit excludes --scale and --size"
                                                       : "--scale and --size exclude each other";
        return std::nullopt;
    }
    if (int(qualityGiven) + int(request.settings.maxBytes > 0) + int(request.settings.minScore > 0) > 1) {
        error = "--quality, --max-size and --score exclude each other";
        return std::nullopt;
    }
    if (sizeGiven && !newSizeFits(QSize(request.settings.width, request.settings.height))) {
        error = "--size " + std::to_string(request.settings.width) + "x" + std::to_string(request.settings.height) +
                " has more than " + std::to_string(kMaxPicturePixels) + " pixels";
        return std::nullopt;
    }
    BatchSettings& s = request.settings;
    s.format = choice.format.value_or(encoders::Format::Jpeg);
    s.lossless = choice.lossless;
    s.effort = choice.effort;
    if (!checkOutputChoice(s.format, choice, qualityGiven, s.progressive, error)) return std::nullopt;
    if (s.minScore > 0 && s.format != encoders::Format::Jpeg) {
        error = "--score is for JPEG files only";
        return std::nullopt;
    }
    if (folders.size() != 2) {
        error = "expected SRC and DST, got " + std::to_string(folders.size()) + " folder name(s)";
        return std::nullopt;
    }
    request.source = folders[0];
    request.target = folders[1];
    return request;
}

int runBatch(const Args& args) {
    std::string error;
    const auto request = parseBatchArgs(args, error);
    if (!request) return usageError(error);
    const QString src = qpath(request->source), dst = qpath(request->target);
    for (const std::string& folder : {request->source, request->target})
        if (!isFolder(folder)) return usageError("'" + printable(folder) + "' is not a folder");

    QStringList sources;
    if (request->filesFrom) {
        if (!readList(*request->filesFrom, QDir(src), sources, error)) return usageError(error);
    } else {
        sources = ListBatchSources(src);
    }
    const bool sameFolder = sameFile(request->source, request->target);
    if (!request->overwriteOriginals && (sameFolder || replacesAnOriginal(sources, request->target)))
        return usageError("the sources are in DST and would be replaced; give --overwrite-originals to replace them");
    if (request->overwriteOriginals && !lockFolder(request->target)) {
        std::fprintf(stderr,
                     "velmoran-cli batch: %s: another batch run is replacing the originals in this folder; "
                     "try again when it has finished\n",
                     printable(request->target).c_str());
        return 1;
    }

    BatchSettings settings = request->settings;
    settings.measureScores = verbose();
    keepFreedMemory();
    ProgressBar bar(::isatty(STDERR_FILENO));
    bar.show(0, int(sources.size()));
    const BatchReport report =
        RunBatch(sources, dst, settings, [&](int done, int total) { bar.show(done, total); });
    bar.end();

    for (const BatchFailure& f : report.skipped)
        std::fprintf(stderr, "velmoran-cli batch: %s: skipped: %s\n", spath(f.file).c_str(),
                     printable(f.detail).c_str());
    if (report.stopped)
        std::fprintf(stderr, "velmoran-cli batch: %s: stopped: %s\n", spath(report.stopped->file).c_str(),
                     printable(report.stopped->detail).c_str());
    const auto notDone = sources.size() - report.written - report.skipped.size();
    std::printf("%d written", report.written);
    if (request->settings.skipLarger)
        std::printf(" (%d copied unchanged: compressed they would be larger)", report.copiedUnchanged);
    std::printf(", %d skipped", int(report.skipped.size()));
    if (report.stopped) std::printf(", stopped with %d not done", int(notDone));
    std::printf("%s\n", scoreSummary(report.scores).c_str());
    return report.ok() ? 0 : 1;
}

}  // namespace velmoran::cli
