// The main window's quality step with trellis quantisation, timed in the real
// frm_Main shown offscreen: a synthetic 20 MP photo (5472 x 3648) at divisor
// 1, one click on the quality bar's arrow to the painted preview, with
// "快速编码" checked (the fast encoder) and unchecked (trellis). Beside them
// the engine alone on the same pixels in the same run: the JPEG encoder
// (fast, then trellis) and a TurboJPEG decode of its file, buffers kept.
// Usage: trellis_step_bench [runs]   (QT_QPA_PLATFORM=offscreen is set here)

#include <turbojpeg.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#include "app/frm_main.h"
#include "bench/window_bench_support.h"
#include "jpeg/jpeg_encoder.h"
#include "platform/picture_box.h"
#include "platform/ui_seam.h"

namespace {

using namespace velmoran;

void fail(const char* what) {
    std::fprintf(stderr, "trellis_step_bench: %s\n", what);
    std::exit(1);
}

struct Figure {
    double wallMs = 0, cpuMs = 0;  // medians
};

// `step` `runs` times after one warm-up run.
Figure measure(int runs, const std::function<void()>& step) {
    std::vector<double> wall, cpu;
    for (int i = -1; i < runs; ++i) {
        const auto w0 = std::chrono::steady_clock::now();
        const double c0 = bench::processMs();
        step();
        const double c1 = bench::processMs();
        const auto w1 = std::chrono::steady_clock::now();
        if (i < 0) continue;
        wall.push_back(std::chrono::duration<double, std::milli>(w1 - w0).count());
        cpu.push_back(c1 - c0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    if (!dir.isValid()) fail("no temporary folder");
    // The fast-encoding choice is kept in the settings file: keep it out of the user's.
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString photo = dir.filePath(QStringLiteral("photo20.jpg"));
    if (!bench::writeSyntheticJpeg(photo, 5472, 3648)) fail("cannot write the photo");

    bench::StopAtMessageSeam seam;
    setUi(&seam);
    frm_Main window;
    const QImage shown = bench::openAtDivisor(window, seam, photo, 1);
    std::printf("frm_Main offscreen, 20 MP photo at divisor 1 (%d x %d), median of %d quality steps after one\n"
                "warm-up, from the click to the painted preview; engine = the JPEG encoder and a TurboJPEG\n"
                "decode of its file alone on the same pixels; cpu = processor time of the whole process.\n",
                shown.width(), shown.height(), runs);
    QScrollBar* bar = window.HSQuality[0];
    const auto step = [&] {
        bar->triggerAction(bar->value() == 50 ? QAbstractSlider::SliderSingleStepAdd
                                              : QAbstractSlider::SliderSingleStepSub);
        QCoreApplication::processEvents();
    };
    JpegEncoder encoder;
    tjhandle decompressor = tjInitDecompress();
    std::vector<unsigned char> decoded(std::size_t(shown.width()) * std::size_t(shown.height()) * 4);
    const auto engine = [&](bool trellis) {
        JpegOptions options;
        options.trellis = trellis;
        if (!encoder.encode(shown.constBits(), shown.width(), shown.height(), int(shown.bytesPerLine()), false,
                            bar->value(), options) ||
            tjDecompress2(decompressor, encoder.data(), encoder.size(), decoded.data(), shown.width(),
                          shown.width() * 4, shown.height(), TJPF_BGRX, 0) != 0)
            fail("the engine failed");
    };
    Figure windowFigure[2], engineFigure[2];
    for (int trellis = 0; trellis < 2; ++trellis) {
        window.mnuFastEncoding->setChecked(trellis == 0);
        QCoreApplication::processEvents();
        windowFigure[trellis] = measure(runs, step);
        engineFigure[trellis] = measure(runs, [&] { engine(trellis == 1); });
    }
    tjDestroy(decompressor);
    const char* names[] = {"fast (快速编码 checked)", "trellis (unchecked)"};
    std::printf("%-28s %10s %10s %12s %12s\n", "encoder", "window ms", "window cpu", "engine ms", "engine cpu");
    for (int t = 0; t < 2; ++t)
        std::printf("%-28s %10.0f %10.0f %12.0f %12.0f\n", names[t], windowFigure[t].wallMs, windowFigure[t].cpuMs,
                    engineFigure[t].wallMs, engineFigure[t].cpuMs);
    std::printf("trellis window step / (fast encode + decode): %.2f x wall, %.2f x cpu\n",
                windowFigure[1].wallMs / engineFigure[0].wallMs, windowFigure[1].cpuMs / engineFigure[0].cpuMs);
    std::printf("trellis window step / (trellis encode + decode): %.2f x wall, %.2f x cpu\n",
                windowFigure[1].wallMs / engineFigure[1].wallMs, windowFigure[1].cpuMs / engineFigure[1].cpuMs);
    setUi(nullptr);
    return 0;
}
