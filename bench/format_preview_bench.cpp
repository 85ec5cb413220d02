// The main window's quality step in the output formats other than JPEG,
// timed in the real frm_Main shown offscreen: from one click on the quality
// bar's arrow to the finished preview in the right pane (encoded and decoded
// back on the preview worker's thread, then painted). Beside it the encoder
// and the format's decoder alone on the same pixels with the same settings.
//
// Photo: a synthetic 20 MP (5472 x 3648) JPEG opened at divisor 5 (1094 x 730).
// Usage: format_preview_bench [runs]   (QT_QPA_PLATFORM=offscreen is set here)

#include <turbojpeg.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/compression_engine.h"
#include "app/frm_main.h"
#include "app/output_format_choice.h"
#include "app/picture_encoder.h"
#include "app/preview_decoder.h"
#include "app/preview_worker.h"
#include "bench/window_bench_support.h"
#include "platform/picture_box.h"
#include "platform/ui_seam.h"

namespace {

using namespace velmoran;

void fail(const char* what) {
    std::fprintf(stderr, "format_preview_bench: %s\n", what);
    std::exit(1);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Waits, taking events, until the newest preview has reached the pane.
void waitForPreview(frm_Main& w) {
    QElapsedTimer limit;
    limit.start();
    // The worker posts its result as an event: waiting for events takes no
    // processor time of its own.
    while (!w.compression || !w.compression->worker || w.compression->worker->busy()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (limit.elapsed() > 120000) fail("no preview within two minutes");
    }
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    if (!dir.isValid()) fail("no temporary folder");
    const QString photo = dir.filePath(QStringLiteral("photo20.jpg"));
    if (!bench::writeSyntheticJpeg(photo, 5472, 3648)) fail("cannot write the photo");

    bench::StopAtMessageSeam seam;
    setUi(&seam);
    frm_Main window;
    const QImage shown = bench::openAtDivisor(window, seam, photo, 5);
    std::printf("frm_Main offscreen, 20 MP photo at divisor 5 (%d x %d), median wall-clock time of %d quality\n"
                "steps (after one warm-up) from the click to the finished preview in the pane; engine = the\n"
                "encoder and the format's decoder alone on the same pixels and settings in this run;\n"
                "cpu = processor time of the whole process (all threads) in ms.\n",
                shown.width(), shown.height(), runs);
    std::printf("%-10s %10s %10s %7s %10s %10s\n", "format", "window ms", "engine ms", "ratio", "window cpu",
                "engine cpu");
    QScrollBar* bar = window.HSQuality[0];
    for (const encoders::Format format : {encoders::Format::Webp, encoders::Format::Avif, encoders::Format::Jxl}) {
        window.cboFormat->setCurrentIndex(indexOf(format));
        waitForPreview(window);
        std::vector<double> steps, engine, stepsCpu, engineCpu;
        for (int i = -1; i < runs; ++i) {
            const double c0 = bench::processMs();
            const quint64 before = window.compression->worker->newest();
            const auto t0 = std::chrono::steady_clock::now();
            bar->triggerAction(bar->value() == 50 ? QAbstractSlider::SliderSingleStepAdd
                                                  : QAbstractSlider::SliderSingleStepSub);
            waitForPreview(window);
            const auto t1 = std::chrono::steady_clock::now();
            if (window.compression->worker->newest() != before + 1) fail("one step asked for more than one preview");
            if (i >= 0) steps.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            if (i >= 0) stepsCpu.push_back(bench::processMs() - c0);
        }
        PictureEncoder encoder;
        OutputSettings settings;
        settings.format = format;
        settings.quality = 50;
        settings.threads = 2;  // as the window asks
        settings.jpeg = window.compression->jpegOptions();  // the window's mark
        for (int i = -1; i < runs; ++i) {
            const double c0 = bench::processMs();
            const auto t0 = std::chrono::steady_clock::now();
            if (!encoder.encode(shown, shown.width(), shown.height(), settings)) fail("cannot encode");
            if (decodePreview(format, encoder.data(), encoder.size()).isNull()) fail("cannot decode");
            const auto t1 = std::chrono::steady_clock::now();
            if (i >= 0) engine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            if (i >= 0) engineCpu.push_back(bench::processMs() - c0);
        }
        // The last preview is the engine's file at the bar's quality: the same work was timed.
        settings.quality = bar->value();
        if (!encoder.encode(shown, shown.width(), shown.height(), settings)) fail("cannot encode");
        if (window.compression->file != std::vector<std::uint8_t>(encoder.data(), encoder.data() + encoder.size()))
            fail("the window's preview is not the engine's file");
        const double ours = median(steps), alone = median(engine);
        std::printf("%-10s %10.0f %10.0f %7.2f %10.0f %10.0f  (%zu bytes)\n", encoders::formatTitle(format), ours,
                    alone, ours / alone, median(stepsCpu), median(engineCpu), encoder.size());
        std::fflush(stdout);
    }
    setUi(nullptr);
    return 0;
}
