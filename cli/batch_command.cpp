#include "cli/batch_command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdint>
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/batch_run.h"
#include "cli/file_arguments.h"
#include "cli/option_values.h"
#include "cli/output_options.h"
#include "imaging/file_names.h"
#include "platform/new_picture.h"
#include "jpeg/quality_for_size.h"
#include "cli/commands.h"

#include <vector>

namespace velmoran::cli {

const char* const kBatchUsage =
    "  batch SRC DST (--size WxH | --scale 1..10 | --fit WxH)\n"
    "        [--quality 1..100 | --max-size N | --score S]\n"
    "        [--jobs N] [--overwrite-originals] [--files-from LIST] [--progressive]\n"
    "        [--fast | --trellis] [--keep-metadata] [--skip-larger]\n"
    "        [--format jpg|webp|avif|jxl|png] [--lossless]\n"
    "        [--effort 1..10] [--memory-budget N] [--recursive [--follow-links]]\n"
    "        [--suffix TEXT] [--skip-existing] [--skip-compressed]\n"
    "        [--shard I/N | --shard auto [--shard-count N]] [--report FILE] [--quiet]\n"
    "  batch --same-folder (--suffix TEXT | --overwrite-originals) [options] SRC\n"
    "             write every *.bmp, *.jpg, *.gif and today's formats (*.jpeg, *.png, *.tif,\n"
    "             *.webp, *.heic, *.avif, *.jxl ...) of folder SRC (letter case ignored) as\n"
    "             a JPEG file of the same name in folder DST: exactly W x H pixels, or each\n"
    "             picture's own size divided by --scale; --quality defaults to 50, --jobs\n"
    "             (workers) to one per core. --files-from takes the sources from LIST, one\n"
    "             path a line (relative to SRC; - reads standard input). SRC = DST replaces\n"
    "             the originals and needs --overwrite-originals. Exit status 1 when any file\n"
    "             failed. The bytes equal the main window's save. --fit, --max-size,\n"
    "             --progressive, --fast, --trellis and --keep-metadata as for compress (a\n"
    "             file too large even at quality 1 is skipped); --skip-larger copies a\n"
    "             source unchanged when its\n"
    "             compressed file would be larger (counted in the summary). --format\n"
    "             writes another format (see below) as NAME.webp, NAME.avif, ... (the\n"
    "             source's extension replaced); JPEG files keep their source's name.\n"
    "             --score S as for compress (not png or --lossless; a file short of S even\n"
    "             at quality 100 is skipped); with it or --verbose the summary gives the\n"
    "             median and lowest score of the files scored (--verbose scores every\n"
    "             lossy file: jpg, webp, avif, jxl).\n"
    "             A destination that is a source file by another path (a link) is skipped\n"
    "             unless --overwrite-originals; a second run replacing the originals of\n"
    "             the same folder is refused while one runs. --memory-budget N (bytes, or\n"
    "             with K, M or G) is the memory the workers share, by default half of what\n"
    "             is available: a picture that does not fit waits, one larger than all of\n"
    "             it runs alone. -- ends the options.\n"
    "             --recursive walks SRC's subfolders too and writes each output at the\n"
    "             same path under DST, making folders as needed (hidden files and folders\n"
    "             passed over; linked folders only with --follow-links, loops detected).\n"
    "             --suffix TEXT names each output NAME+TEXT.jpg (the extension follows\n"
    "             --format); --same-folder writes each output beside its source.\n"
    "             --skip-existing leaves a source alone when its output is whole and newer,\n"
    "             so a stopped run continues where it was; --skip-compressed leaves alone\n"
    "             a source that carries the mark velmoran-cli puts in the JPEG, WebP,\n"
    "             AVIF, JXL and PNG files it writes. --shard I/N does the I-th (0..N-1)\n"
    "             of N disjoint parts of the sources (split by a hash of each path under\n"
    "             SRC); --shard auto takes I and N from a Slurm job array or, with\n"
    "             --shard-count N, a Kubernetes indexed Job. --files-from is read as the\n"
    "             run goes. --report FILE (- for stdout) writes one JSON object a source,\n"
    "             a line each (JSON Lines).\n"
    "             On a terminal one line shows the progress; --quiet prints only errors.\n";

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

// The decoder's largest buffers (a progressive JPEG's coefficients: 4 bytes
// a pixel) are allocated and freed for every picture. Kept in the heap
// instead of mapped afresh each time, they are not faulted in again page by
// page for the next picture. Only this short-lived process is tuned so.
void keepFreedMemory() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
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
    std::string shardText;
    std::uint64_t shardCount = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "--") {
            if (optionsEnded) folders.push_back(arg);
            optionsEnded = true;
            continue;
        }
        const bool takesValue =
            arg == "--scale" || arg == "--size" || arg == "--fit" || arg == "--quality" || arg == "--jobs" ||
            arg == "--files-from" || arg == "--max-size" || arg == "--score" || arg == "--memory-budget" ||
            arg == "--suffix" || arg == "--shard" || arg == "--shard-count" || arg == "--report";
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
        } else if (arg == "--fast" || arg == "--trellis") {
            s.trellis = arg == "--trellis";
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
        } else if (arg == "--recursive") {
            request.recursive = true;
        } else if (arg == "--follow-links") {
            request.followLinks = true;
        } else if (arg == "--same-folder") {
            request.sameFolder = true;
        } else if (arg == "--suffix") {
            request.suffix = args[++i];
            if (request.suffix.empty() || request.suffix.find('/') != std::string::npos) {
                error = "--suffix must be some text without '/', not '" + request.suffix + "'";
                return std::nullopt;
            }
        } else if (arg == "--skip-existing") {
            request.skipExisting = true;
        } else if (arg == "--skip-compressed") {
            request.skipCompressed = true;
        } else if (arg == "--shard") {
            shardText = args[++i];
        } else if (arg == "--shard-count") {
            int count = 0;
            if (!intOption(arg, args[++i], 1, 1 << 30, count, error)) return std::nullopt;
            shardCount = std::uint64_t(count);
        } else if (arg == "--report") {
            request.report = args[++i];
        } else if (arg == "--quiet") {
            request.quiet = true;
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
    if (s.minScore > 0 && !checkScoreChoice(s.format, choice, error)) return std::nullopt;
    if (shardCount && shardText != "auto") {
        error = "--shard-count goes with --shard auto";
        return std::nullopt;
    }
    if (!shardText.empty()) {
        const auto shard = parseShard(shardText, shardCount, processEnvironment, error);
        if (!shard) return std::nullopt;
        request.shard = *shard;
    }
    if (request.sameFolder) {
        if (request.suffix.empty() && !request.overwriteOriginals) {
            error = "--same-folder needs --suffix TEXT, or --overwrite-originals to replace the sources";
            return std::nullopt;
        }
        if (folders.size() != 1) {
            error = "with --same-folder give SRC only, got " + std::to_string(folders.size()) + " folder name(s)";
            return std::nullopt;
        }
        request.source = request.target = folders[0];
        return request;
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
    for (const std::string& folder : {request->source, request->target})
        if (!isFolder(folder)) return usageError("'" + printable(folder) + "' is not a folder");

    // Outputs named as their sources in the sources' own folder replace them.
    const bool ownNames = request->suffix.empty() && !request->sameFolder;
    if (!request->overwriteOriginals && ownNames && sameFile(request->source, request->target))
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
    return runBatchRequest(*request, settings, [](const std::string& e) { return usageError(e); });
}

}  // namespace velmoran::cli
