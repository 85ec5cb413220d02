// The main window as the user meets it, timed in the real frm_Main shown
// offscreen: from the event (the open dialog's answer, a step of the quality
// or scale bar) to the painted panes. Beside each figure, TurboJPEG alone on
// the same pixels in the same run (handles and buffers kept between runs),
// and the memory the process holds afterwards and at its peak during the step.
//
// Photos: synthetic 12 MP (4000 x 3000) and 20 MP (5472 x 3648) JPEG files.
// Usage: main_window_bench [runs]   (QT_QPA_PLATFORM=offscreen is set here)

#include <turbojpeg.h>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/frm_main.h"
#include "bench/bench_support.h"
#include "platform/picture_box.h"
#include "imaging/turbo_jpeg.h"
#include "platform/ui_seam.h"
#include "platform/xp_widgets.h"

namespace {

using namespace velmoran;

// Answers the open dialog with the photo to open; message boxes are counted
// (there should be none), except the questions a step expects, answered Yes.
class BenchSeam final : public UiSeam {
public:
    QString next;
    int messages = 0;
    int expectedQuestions = 0;
    MsgAnswer message(QWidget*, const MessageRequest& r) override {
        if (expectedQuestions > 0 && r.buttons == MsgButtons::YesNo) {
            --expectedQuestions;
            return MsgAnswer::Yes;
        }
        ++messages;
        std::fprintf(stderr, "message box: %s\n", r.text.toLocal8Bit().constData());
        return MsgAnswer::No;
    }
    QString fileDialog(QWidget*, const FileDialogRequest&) override { return next; }
};

// Counts the paints of a widget, so each timed step is seen to reach the screen.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

double processSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Resident and peak resident memory of the process in MB; the peak can be
// reset so that it covers one step.
double statusMb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::string(key).size()) / 1024.0;
    return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Figure {
    double wallMs = 0, cpuMs = 0;  // medians
};

// Runs `prepare` (untimed) and `step` `runs` times after one warm-up run;
// with `runs` 0, the one run is timed.
Figure measure(int runs, const std::function<void()>& prepare, const std::function<void()>& step) {
    std::vector<double> wall, cpu;
    for (int i = runs > 0 ? -1 : 0; i < std::max(runs, 1); ++i) {
        if (prepare) prepare();
        const auto w0 = std::chrono::steady_clock::now();
        const double c0 = processSeconds();
        step();
        const double c1 = processSeconds();
        const auto w1 = std::chrono::steady_clock::now();
        if (i < 0) continue;
        wall.push_back(std::chrono::duration<double, std::milli>(w1 - w0).count());
        cpu.push_back((c1 - c0) * 1000);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

// TurboJPEG alone: optionally a full decode of the file, then an encode and a
// decode of the picture's pixels, handles and buffers kept.
class Turbo {
public:
    Turbo() : compressor_(tjInitCompress()), decompressor_(tjInitDecompress()) {}
    ~Turbo() {
        if (jpeg_) tjFree(jpeg_);
        tjDestroy(compressor_);
        tjDestroy(decompressor_);
    }
    // Decodes the file to the smallest size TurboJPEG offers that covers
    // `cover` (the window decodes large photos that way too).
    bool decodeFile(const QByteArray& file, QSize stored, QSize cover) {
        const QSize s = scaledDecodeSize(stored, cover);
        const int w = s.width(), h = s.height();
        source_.resize(std::size_t(w) * h * 4);
        return tjDecompress2(decompressor_, reinterpret_cast<const unsigned char*>(file.constData()),
                             file.size(), source_.data(), w, w * 4, h, TJPF_BGRX, 0) == 0;
    }
    bool encodeDecode(const QImage& picture, int quality) {
        const int w = picture.width(), h = picture.height();
        const unsigned long needed = tjBufSize(w, h, TJSAMP_420);
        if (needed > capacity_) {
            if (jpeg_) tjFree(jpeg_);
            jpeg_ = tjAlloc(int(needed));
            capacity_ = needed;
        }
        unsigned long size = capacity_;
        pixels_.resize(std::size_t(w) * h * 4);
        return tjCompress2(compressor_, picture.constBits(), w, int(picture.bytesPerLine()), h, TJPF_BGRX, &jpeg_,
                           &size, TJSAMP_420, quality, TJFLAG_NOREALLOC) == 0 &&
               tjDecompress2(decompressor_, jpeg_, size, pixels_.data(), w, w * 4, h, TJPF_BGRX, 0) == 0;
    }

private:
    tjhandle compressor_, decompressor_;
    unsigned char* jpeg_ = nullptr;
    unsigned long capacity_ = 0;
    std::vector<unsigned char> source_, pixels_;
};

void fail(const char* what) {
    std::fprintf(stderr, "main_window_bench: %s\n", what);
    std::exit(1);
}

QByteArray writePhoto(const QString& path, int w, int h) {
    const std::vector<std::uint32_t> px = bench::syntheticScene(w, h);
    const QImage image(reinterpret_cast<const uchar*>(px.data()), w, h, w * 4, QImage::Format_RGB32);
    tjhandle c = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(c, image.constBits(), w, w * 4, h, TJPF_BGRX, &out, &size, TJSAMP_420, 90, 0) != 0)
        fail("cannot encode the photo");
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(c);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) fail("cannot write the photo");
    return bytes;
}

class Bench {
public:
    Bench(int runs) : runs_(runs) {
        setUi(&seam_);
        window_.show();
        window_.PIC[0]->installEventFilter(&paints0_);
        window_.PIC[1]->installEventFilter(&paints1_);
        settle();
        std::printf("%-40s %9s %9s %9s %7s %9s %9s %6s\n", "step", "wall ms", "cpu ms", "engine", "ratio",
                    "rss MB", "peak MB", "copies");
    }
    ~Bench() { setUi(nullptr); }

    void photo(const QString& path, const QByteArray& bytes, int w, int h, const char* name) {
        seam_.next = path;
        const double copyMb = double(w) * h * 4 / (1024 * 1024);
        for (int divisor : {1, 5}) {
            setDivisor(divisor);
            // Open: the dialog's answer to the painted panes.
            const auto reopen = [&](Turbo& t) {
                if (!t.decodeFile(bytes, QSize(w, h), shown().size()) || !t.encodeDecode(shown(), quality()))
                    fail("TurboJPEG");
            };
            row(QStringLiteral("%1 open, divisor %2").arg(name).arg(divisor), copyMb, nullptr,
                [&] { window_.OpenPicture(); settle(); }, reopen);
            // Quality step: one click on the bar's arrow, up and down in turn.
            QScrollBar* bar = window_.HSQuality[0];
            row(QStringLiteral("%1 quality step, divisor %2").arg(name).arg(divisor), copyMb, nullptr,
                [&] {
                    bar->triggerAction(bar->value() == 50 ? QAbstractSlider::SliderSingleStepAdd
                                                          : QAbstractSlider::SliderSingleStepSub);
                    settle();
                },
                [&](Turbo& t) {
                    if (!t.encodeDecode(shown(), quality())) fail("TurboJPEG");
                });
            // Scale step: from the divisor above to this one (a reload from disk).
            QScrollBar* scale = window_.HSQuality[2];
            row(QStringLiteral("%1 scale step to divisor %2").arg(name).arg(divisor), copyMb,
                [&] { setDivisor(divisor + 1); },
                [&] {
                    scale->triggerAction(QAbstractSlider::SliderSingleStepSub);
                    settle();
                },
                reopen);
        }
    }

    // A custom size far larger than the photo: from the click on the custom
    // size button (the question answered Yes) to the painted panes, once.
    void customSize(const QString& path, int w, int h) {
        seam_.next = path;
        setDivisor(5);
        window_.OpenPicture();
        settle();
        window_.Text_w->setText(QString::number(w));
        window_.Text_h->setText(QString::number(h));
        const double copyMb = double(w) * h * 4 / (1024 * 1024);
        const double base = statusMb("VmRSS:");
        resetPeak();
        seam_.expectedQuestions = 1;
        const Figure f = measure(0, nullptr, [&] {
            window_.XPRadioButton2->click();
            settle();
        });
        if (seam_.expectedQuestions != 0 || shown().size() != QSize(w, h)) fail("the custom size was not shown");
        const double rss = statusMb("VmRSS:"), peak = statusMb("VmHWM:");
        Turbo turbo;
        const Figure e = measure(0, nullptr, [&] {
            if (!turbo.encodeDecode(shown(), quality())) fail("TurboJPEG");
        });
        std::printf("%-40s %9.1f %9.1f %9.1f %7.2f %9.0f %9.0f %6.1f\n",
                    qPrintable(QStringLiteral("custom size %1 x %2").arg(w).arg(h)), f.wallMs, f.cpuMs, e.cpuMs,
                    f.cpuMs / e.cpuMs, rss, peak, (rss - base) / copyMb);
        std::fflush(stdout);
        if (seam_.messages) fail("a message box came up");
        window_.XPRadioButton1->click();
        settle();
    }

private:
    const QImage& shown() const { return window_.PIC[0]->image(); }
    int quality() const { return window_.HSQuality[0]->value(); }

    void settle() { QCoreApplication::processEvents(); }

    void setDivisor(int divisor) {
        window_.HSQuality[2]->setValue(divisor);
        settle();
    }

    void row(const QString& name, double copyMb, const std::function<void()>& prepare,
             const std::function<void()>& step, const std::function<void(Turbo&)>& engine) {
        resetPeak();
        const int before = paints1_.paints;
        const Figure f = measure(runs_, prepare, step);
        if (paints1_.paints - before < runs_ + 1) fail("the preview pane was not painted at every step");
        const double rss = statusMb("VmRSS:"), peak = statusMb("VmHWM:");
        Turbo turbo;
        const Figure e = measure(runs_, nullptr, [&] { engine(turbo); });
        std::printf("%-40s %9.1f %9.1f %9.1f %7.2f %9.0f %9.0f %6.1f\n", qPrintable(name), f.wallMs, f.cpuMs,
                    e.cpuMs, f.cpuMs / e.cpuMs, rss, peak, (rss - baseMb_) / copyMb);
        std::fflush(stdout);
        if (seam_.messages) fail("a message box came up");
    }

    int runs_;
    BenchSeam seam_;
    frm_Main window_;
    PaintCounter paints0_, paints1_;
    double baseMb_ = statusMb("VmRSS:");
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    if (!dir.isValid()) fail("no temporary folder");
    const QString p12 = dir.filePath(QStringLiteral("photo12.jpg")), p20 = dir.filePath(QStringLiteral("photo20.jpg"));
    const QByteArray b12 = writePhoto(p12, 4000, 3000);
    const QByteArray b20 = writePhoto(p20, 5472, 3648);

    std::printf("frm_Main offscreen, median of %d runs; engine = TurboJPEG on the same pixels in this run\n"
                "(open and scale step: decode of the file, scaled as the window decodes it, + encode + decode;\n"
                "quality step: encode + decode), processor time.\n"
                "ratio = window cpu / engine cpu; copies = memory held above the empty window, in full-size\n"
                "RGB32 copies of the photo.\n",
                runs);
    Bench bench(runs);
    bench.photo(p12, b12, 4000, 3000, "12 MP");
    bench.photo(p20, b20, 5472, 3648, "20 MP");
    bench.customSize(p12, 20000, 10000);
    return 0;
}
