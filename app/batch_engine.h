#pragma once
// Batch compression: every picture of a list stretched to one width x height
// and written as a JPEG file (or another output format) under its own name in
// a destination folder, with the bytes the main window's save writes for that
// picture, size, format and quality.
// A pool of workers does the pictures; each keeps its loader, stretched
// picture and encoder memory from picture to picture.

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/worker_threads.h"
#include "encoders/format.h"
#include "jpeg/jpeg_encoder.h"

namespace velmoran {

// The file-name patterns a batch takes, letter case ignored.
inline constexpr char kBatchPattern[] = "*.bmp;*.jpg;*.gif";

// The full paths of the files of `folder` that a batch takes: files (not
// subfolders) matching kBatchPattern or one of today's picture names
// (imaging/picture_formats.h), in the order the panel's file list shows
// them. Empty when the folder cannot be read. Names that are not UTF-8 are
// kept as their bytes (see imaging/file_names.h).
QStringList ListBatchSources(const QString& folder);

struct BatchSettings {
    int width = 0;     // every picture comes out at exactly width x height pixels
    int height = 0;
    int quality = 50;  // JPEG quality 1..100
    int jobs = 0;      // workers; 0 = one per core
    // When 1..10: each picture at its own size divided by this (as the main
    // window's scale bar gives it) instead of width x height.
    int scaleDivisor = 0;
    // Each picture as large as fits within width x height, its proportions
    // kept and never enlarged, instead of stretched to exactly that size.
    bool fit = false;
    // When above 0: each file at the highest quality whose file has at most
    // this many bytes (quality is then not used); a picture too large even
    // at quality 1 is skipped.
    std::size_t maxBytes = 0;
    // When above 0: each file at the lowest quality whose file scores at
    // least this (0..100, see app/picture_score.h) instead of `quality`; a
    // picture that falls short even at quality 100, or too small to score,
    // is skipped.
    double minScore = 0;
    // Each written file's score measured for the report (always so with
    // minScore).
    bool measureScores = false;
    bool progressive = false;   // progressive JPEG
    bool trellis = trellisByDefault();  // JPEG's trellis quantisation (off: the fast encoder)
    bool keepMetadata = false;  // a JPEG source's EXIF (upright, no thumbnail) and ICC profile copied
    // A compressed file larger than its source is not written: the source's
    // bytes are copied unchanged to the destination instead, under the
    // source's own name.
    bool skipLarger = false;
    // The output format. JPEG files keep their source's name; any other
    // format's files are named NAME.webp, NAME.avif, ... (the source's
    // extension replaced).
    encoders::Format format = encoders::Format::Jpeg;
    bool lossless = false;  // WebP and JPEG XL
    int effort = 0;         // 1..10; 0 takes the format's default
    // A destination that is one of the sources (by any path: the same
    // folder, a symbolic or hard link) is replaced only when this is set;
    // otherwise that file is skipped.
    bool overwriteOriginals = false;
    // Bytes of memory the workers share for their pictures; 0 = half of the
    // memory the system has available.
    std::size_t memoryBudget = 0;
    // When set (from any thread) no further picture is started; the pictures
    // already being worked on are finished and written.
    const std::atomic<bool>* cancel = nullptr;
    // When not empty: every JPEG written carries it as a comment segment
    // (the mark of jpeg/output_marker.h).
    std::string marker;
};

struct BatchFailure {
    QString file;        // the source path (skipped) or the destination path (stopped)
    QString reason;      // for the user, in Chinese, without the file's name
    std::string detail;  // the same in English, for the command line
};

struct BatchReport {
    int written = 0;
    int copiedUnchanged = 0;  // of `written`: sources copied because compressing would have made them larger
    // The scores of the files written (not those copied unchanged), when
    // measured; in no particular order.
    std::vector<double> scores;
    QList<BatchFailure> skipped;          // unreadable sources, in list order
    std::optional<BatchFailure> stopped;  // the destination failure that ended the run
    bool cancelled = false;               // `cancel` was set before every source was started
    // The last source of the list at the new size and its own size, when it
    // was written (the main window shows it after a run).
    QImage lastPicture;
    QSize lastSourceSize;
    bool ok() const { return skipped.isEmpty() && !stopped; }
};

// How many of `sources` a run into `targetFolder` in `format` would replace:
// those whose destination file is the source itself (links followed).
int SourcesReplaced(const QStringList& sources, const QString& targetFolder, encoders::Format format);

// Called with the number of sources finished (written or skipped) and their
// total: once as each file finishes, and again with the same numbers at least
// every kBatchProgressTickMs while none does, so that the caller can take
// events (a stop, a repaint) during a long picture.
inline constexpr int kBatchProgressTickMs = 100;
using BatchProgress = std::function<void(int done, int total)>;

// Compresses `sources` (full paths) into `targetFolder`. Called on the
// caller's thread, which calls `progress` as described above, between which
// the caller may repaint or set `settings.cancel`; returns when every worker
// is done.
//
// A source that cannot be read is skipped and the run goes on. A destination
// that cannot be written (missing, read-only, full) stops the run at once:
// files finished stay written, no half-written file is left, an existing file
// is replaced only by a whole one. A source in the destination folder is read
// completely before its replacement takes its name. Of several sources with
// one file name, the first is written and the others are skipped.
//
// Workers: settings.jobs, fewer when the system refuses to start more (at
// least the caller's own thread works). `startThread` is for tests.
BatchReport RunBatch(const QStringList& sources, const QString& targetFolder, const BatchSettings& settings,
                     const BatchProgress& progress = {}, const ThreadStarter& startThread = {});

// What became of one source, for a per-file report.
struct BatchFileResult {
    int index = 0;          // in the list of sources
    bool written = false;   // written (or copied unchanged); otherwise `failure` says why not
    bool copied = false;    // copied unchanged: compressed it would have been larger
    std::optional<BatchFailure> failure;
    std::size_t bytesOut = 0;
    QSize size;             // the written picture's width x height
    int quality = 0;        // the quality coded at; 0 when copied unchanged
    std::optional<double> score;  // a lossy file's score, when measured
    double ms = 0;          // time spent on this source
};
// Called for each finished source from the worker that did it, one call at a
// time (under the run's lock); a source given up when the run stopped gets no call.
using BatchFileDone = std::function<void(const BatchFileResult&)>;

// The same with each source's destination path given (`targets`, one per
// source) instead of its name in one folder. Of several sources with one
// destination the first is written and the others skipped. Every
// destination's folder must exist.
BatchReport RunBatchTo(const QStringList& sources, const QStringList& targets, const BatchSettings& settings,
                       const BatchProgress& progress = {}, const BatchFileDone& fileDone = {},
                       const ThreadStarter& startThread = {});

}  // namespace velmoran
