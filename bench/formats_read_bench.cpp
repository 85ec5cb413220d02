// Decoding today's formats: the picture loader (file to upright sRGB RGB32
// pixels in memory) against each library's own decoding tool on the same
// file (dwebp, heif-convert, avifdec, djxl; whole process, writing its
// cheapest raw output to /dev/shm). The files are the synthetic 12-megapixel
// scene coded by the matching tools (cwebp, heif-enc, avifenc, cjxl). Prints
// the best wall-clock time of several runs and the ratio. Also the HEIC at
// divisor 2 and 4, shrunk on load. Run by bench/run_formats_read.sh.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "bench/bench_support.h"
#include "imaging/picture_loader.h"

namespace {

double bestWall(int runs, const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

void runTool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(tool, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(tool));
        std::exit(1);
    }
}

struct Format {
    const char* name;
    QString file;
    QString decoder;
    QStringList decoderArgs;  // %in and %out replaced
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int w = 4000, h = 3000;
    const std::vector<std::uint32_t> scene = bench::syntheticScene(w, h);
    const QImage picture(reinterpret_cast<const uchar*>(scene.data()), w, h, QImage::Format_RGB32);
    QTemporaryDir dir;
    const QString png = dir.filePath("scene.png");
    picture.save(png, "PNG", 10);
    const QString shm = QDir("/dev/shm").exists() ? "/dev/shm" : dir.path();
    const QString out = shm + "/velmoran-formats-read-bench";

    std::vector<Format> formats = {
        {"WebP (libwebp)", dir.filePath("scene.webp"), "dwebp", {"%in", "-pam", "-o", out + ".pam"}},
        {"HEIC (libheif + libde265)", dir.filePath("scene.heic"), "heif-convert", {"%in", out + ".y4m"}},
        {"AVIF (libavif + dav1d)", dir.filePath("scene.avif"), "avifdec", {"%in", out + ".y4m"}},
        {"JPEG XL (libjxl)", dir.filePath("scene.jxl"), "djxl", {"%in", out + ".ppm"}},
    };
    std::printf("coding the %dx%d scene with the tools...\n", w, h);
    std::fflush(stdout);
    runTool("cwebp", {"-quiet", "-q", "85", png, "-o", formats[0].file});
    runTool("heif-enc", {"-q", "85", "-t", "320", png, "-o", formats[1].file});
    runTool("avifenc", {"--speed", "8", "-j", "2", png, formats[2].file});
    runTool("cjxl", {"--quiet", "-d", "1", "-e", "3", png, formats[3].file});

    velmoran::PictureLoader loader;
    std::printf("%-28s %10s %10s %7s\n", "format", "loader", "tool", "ratio");
    for (const Format& f : formats) {
        const double ours = bestWall(runs, [&] {
            const velmoran::LoadedPicture p = loader.load(f.file);
            if (!p.ok() || p.image.size() != QSize(w, h)) std::abort();
        });
        QStringList args = f.decoderArgs;
        args.replaceInStrings("%in", f.file);
        const double tool = bestWall(runs, [&] { runTool(f.decoder, args); });
        std::printf("%-28s %8.0f ms %8.0f ms %7.2f  (%s)\n", f.name, ours * 1e3, tool * 1e3, ours / tool,
                    qPrintable(f.decoder));
    }
    for (int divisor : {2, 4, 5}) {
        QSize shown;
        const double t = bestWall(runs, [&] {
            const velmoran::LoadedPicture p = loader.load(formats[1].file, [divisor](QSize own) { return own / divisor; });
            if (!p.ok()) std::abort();
            shown = p.image.size();
        });
        std::printf("HEIC at divisor %d: %.0f ms, decoded to %dx%d\n", divisor, t * 1e3, shown.width(), shown.height());
    }
    for (const QString& suffix : {".pam", ".y4m", ".ppm"}) QFile::remove(out + suffix);
    return 0;
}
