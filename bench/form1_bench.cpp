// The conversion window timed where the user waits, in the real window
// (offscreen), on a 12- and a 20-megapixel photo:
//   write  each format and depth the window offers (BMP 24/8/4, GIF 256/4,
//          JPEG colour/grey at quality 85), from "确  定" to the success text
//          painted, beside `velmoran-cli convert` of the same file to the
//          same format in the same run (wall time of the whole process);
//   zoom   turning the zoom tool on, and one step of the tool to 110, 200 and
//          500 per cent, from the click to the painted window;
//   memory the process's resident size and its peak after each step.
// Median wall time of `runs` runs of each.
// Usage: form1_bench VELMORAN_CLI [runs] [DIR]

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/bench_support.h"
#include "convert/conversion_state.h"
#include "convert/form1.h"
#include "platform/folder_lists.h"
#include "platform/picture_box.h"
#include "platform/ui_seam.h"

namespace {

using namespace velmoran;

// Message boxes are printed and answered Yes, so nothing waits for a user.
class PrintingSeam final : public UiSeam {
public:
    MsgAnswer message(QWidget*, const MessageRequest& r) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return r.buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes;
    }
    QString fileDialog(QWidget*, const FileDialogRequest&) override { return {}; }
};

double medianMs(int runs, const std::function<void()>& run) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Resident and peak resident size of this process, in MB.
std::pair<double, double> memoryMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    double rss = 0, peak = 0;
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 2) continue;
            if (f[0] == "VmRSS:") rss = f[1].toDouble() / 1024;
            if (f[0] == "VmHWM:") peak = f[1].toDouble() / 1024;
        }
    }
    return {rss, peak};
}

QString photo(const QString& dir, int w, int h) {
    const std::vector<std::uint32_t> px = bench::syntheticScene(w, h);
    QImage image(reinterpret_cast<const uchar*>(px.data()), w, h, w * 4, QImage::Format_RGB32);
    const QString path = QDir(dir).filePath(QStringLiteral("photo%1x%2.jpg").arg(w).arg(h));
    image.save(path, "JPG", 90);
    return path;
}

struct Choice {
    const char* format;
    const char* depthEntry;
    int depth;
};

const Choice kChoices[] = {
    {"bmp", "24位真色彩", 24}, {"bmp", "8位256色", 8}, {"bmp", "4位16色", 4}, {"gif", "8位256色", 8},
    {"gif", "2位4色", 2},      {"jpg", "真色彩", 24},   {"jpg", "8位灰度", 8},
};
constexpr int kQuality = 85;

class Bench {
public:
    Bench(QString cli, int runs, QString dir) : cli_(std::move(cli)), runs_(runs), dir_(std::move(dir)) {}

    void run(int w, int h) {
        const QString file = photo(dir_, w, h);
        const QString name = QFileInfo(file).fileName();
        std::printf("\n== %d x %d (%.1f MP), median of %d\n", w, h, w * h / 1e6, runs_);
        Form1 form;
        form.show();
        QApplication::processEvents();
        const double openMs = medianMs(1, [&] { open(form, name); });
        report("open to the painted picture (100 %)", openMs);
        for (const Choice& c : kChoices) writeBesideCli(form, file, c);
        zoomSteps(form);
    }

private:
    template <class T>
    T* control(Form1& form, const char* name) {
        return form.controls().get<T>(QString::fromUtf8(name));
    }

    void open(Form1& form, const QString& name) {
        form.Command1_Click();
        control<DirList>(form, "Dir1")->setPath(dir_);
        control<FileList>(form, "File1")->selectName(name);
        form.File1_Click();
        form.Command3_Click();
        form.repaint();
    }

    void report(const char* what, double ms) {
        const auto [rss, peak] = memoryMb();
        std::printf("%-44s %8.1f ms   rss %6.0f MB  peak %6.0f MB\n", what, ms, rss, peak);
        std::fflush(stdout);
    }

    void writeBesideCli(Form1& form, const QString& file, const Choice& c) {
        const QString base = QStringLiteral("out_%1_%2").arg(c.format).arg(c.depth);
        const QString windowName = base + QStringLiteral(".") + c.format;
        const QString cliOut = QDir(dir_).filePath(base + QStringLiteral("_cli.") + c.format);
        auto* label1 = control<QLabel>(form, "Label1");
        const QString success = QStringLiteral("成功保存%1文件").arg(windowName);

        // The window and the command take turns, so both meet the same load.
        std::vector<double> windowTimes, cliTimes;
        for (int i = 0; i < runs_; ++i) {
            QFile::remove(QDir(dir_).filePath(windowName));
            QFile::remove(cliOut);
            form.Command2_Click();
            control<QComboBox>(form, "Combo1")->setCurrentText(QString::fromUtf8(c.format));
            form.Combo1_Click();
            auto* depths = control<QComboBox>(form, "Combo2");
            depths->setCurrentIndex(depths->findText(QString::fromUtf8(c.depthEntry)));
            form.Combo2_Click();
            if (QString::fromUtf8(c.format) == QLatin1String("jpg"))
                control<QComboBox>(form, "Combo3")->setCurrentText(QString::number(kQuality));
            form.Command4_Click();
            control<QLineEdit>(form, "Text1")->setText(windowName);
            QElapsedTimer t;
            t.start();
            form.Command3_Click();  // "确  定": the write, to the success text
            form.repaint();
            windowTimes.push_back(t.nsecsElapsed() / 1e6);
            if (label1->text() != success) std::fprintf(stderr, "no success text: %s\n", qPrintable(label1->text()));

            QStringList args{QStringLiteral("convert"), file, cliOut, QStringLiteral("--format"),
                             QString::fromUtf8(c.format), QStringLiteral("--depth"), QString::number(c.depth)};
            if (QString::fromUtf8(c.format) == QLatin1String("jpg"))
                args << QStringLiteral("--quality") << QString::number(kQuality);
            t.start();
            const int rc = QProcess::execute(cli_, args);
            cliTimes.push_back(t.nsecsElapsed() / 1e6);
            if (rc != 0) std::fprintf(stderr, "velmoran-cli failed (%d)\n", rc);
        }
        std::sort(windowTimes.begin(), windowTimes.end());
        std::sort(cliTimes.begin(), cliTimes.end());
        const double win = windowTimes[windowTimes.size() / 2], cli = cliTimes[cliTimes.size() / 2];
        const auto [rss, peak] = memoryMb();
        std::printf("write %-3s %2d bit  window %8.1f ms  cli %8.1f ms  ratio %.2f   rss %6.0f MB  peak %6.0f MB\n",
                    c.format, c.depth, win, cli, win / cli, rss, peak);
        std::fflush(stdout);
    }

    void zoomSteps(Form1& form) {
        convert::ConversionState& s = convert::conversionState();
        const double toolOn = medianMs(runs_, [&] {
            form.Image1_Click(2);
            form.Image1_Click(4);  // zoom tool on: the picture drawn again at its factor
            form.repaint();
        });
        report("zoom tool on (100 %)", toolOn);
        for (int target : {110, 200, 500, 1000}) {
            const double ms = medianMs(runs_, [&] {
                s.ZoomPercent = target - 10;
                form.Picture1_MouseDown(kLeftButton, 1, 1);  // one step of the tool
                form.repaint();
            });
            char what[64];
            std::snprintf(what, sizeof what, "zoom step to %d %%", s.ZoomPercent);
            report(what, ms);
        }
        const double back = medianMs(runs_, [&] {
            s.ZoomPercent = 20;
            form.Picture1_MouseDown(kRightButton, 1, 1);
            form.repaint();
        });
        report("zoom step to 10 %", back);
    }

    QString cli_;
    int runs_;
    QString dir_;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: form1_bench VELMORAN_CLI [runs] [DIR]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir scratch;
    const QString dir = argc > 3 ? QString::fromLocal8Bit(argv[3]) : scratch.path();
    PrintingSeam seam;
    setUi(&seam);
    Bench bench(QString::fromLocal8Bit(argv[1]), runs, dir);
    bench.run(4000, 3000);
    bench.run(5472, 3648);
    setUi(nullptr);
    return 0;
}
