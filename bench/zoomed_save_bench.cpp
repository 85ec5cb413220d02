// Saving a zoomed picture from the conversion window, in the real window
// (offscreen): from "确  定" to the success text, for a photo zoomed to
// 1000 % and written as JPEG (quality 85), with the process's peak memory.
//
//   same size  a 1.6-megapixel photo at 1000 % (160 MP written) beside
//              `velmoran-cli convert` of a JPEG of exactly that zoomed size
//              to JPEG (wall time of the whole process): the largest zoomed
//              size the command can read;
//   20 MP      a 20-megapixel photo at 1000 % (2 gigapixels written), with
//              its rate in megapixels a second beside the command's.
// Median wall time of `runs` runs of each.
// Usage: zoomed_save_bench VELMORAN_CLI [runs] [DIR]

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/bench_support.h"
#include "convert/conversion_state.h"
#include "convert/form1.h"
#include "platform/folder_lists.h"
#include "platform/ui_seam.h"

namespace {

using namespace velmoran;

class PrintingSeam final : public UiSeam {
public:
    MsgAnswer message(QWidget*, const MessageRequest& r) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return r.buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes;
    }
    QString fileDialog(QWidget*, const FileDialogRequest&) override { return {}; }
};

double peakMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 2 && f[0] == "VmHWM:") return f[1].toDouble() / 1024;
    }
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString photo(const QString& dir, int w, int h) {
    const std::vector<std::uint32_t> px = bench::syntheticScene(w, h);
    QImage image(reinterpret_cast<const uchar*>(px.data()), w, h, w * 4, QImage::Format_RGB32);
    const QString path = QDir(dir).filePath(QStringLiteral("photo%1x%2.jpg").arg(w).arg(h));
    image.save(path, "JPG", 90);
    return path;
}

template <class T>
T* control(Form1& form, const char* name) {
    return form.controls().get<T>(QString::fromUtf8(name));
}

// Opens `file` in the window and zooms it to 1000 %.
void openZoomed(Form1& form, const QString& file) {
    form.Command1_Click();
    control<DirList>(form, "Dir1")->setPath(QFileInfo(file).absolutePath());
    control<FileList>(form, "File1")->selectName(QFileInfo(file).fileName());
    form.File1_Click();
    form.Command3_Click();
    convert::conversionState().ZoomPercent = 1000;
    form.Image1_Click(4);
    form.Image1_Click(2);
}

// One save of the zoomed picture as JPEG; milliseconds to the success text.
double saveJpeg(Form1& form, const QString& dir, const QString& name) {
    QFile::remove(QDir(dir).filePath(name));
    form.Command2_Click();
    control<QComboBox>(form, "Combo1")->setCurrentText(QStringLiteral("jpg"));
    form.Combo1_Click();
    control<QComboBox>(form, "Combo3")->setCurrentText(QStringLiteral("85"));
    form.Command4_Click();
    control<QLineEdit>(form, "Text1")->setText(name);
    QElapsedTimer t;
    t.start();
    form.Command3_Click();
    form.repaint();
    const double ms = t.nsecsElapsed() / 1e6;
    if (control<QLabel>(form, "Label1")->text() != QStringLiteral("成功保存%1文件").arg(name))
        std::fprintf(stderr, "no success text: %s\n", qPrintable(control<QLabel>(form, "Label1")->text()));
    return ms;
}

double cliConvert(const QString& cli, const QString& in, const QString& out) {
    QElapsedTimer t;
    t.start();
    const int rc = QProcess::execute(
        cli, {QStringLiteral("convert"), in, out, QStringLiteral("--format"), QStringLiteral("jpg"),
              QStringLiteral("--quality"), QStringLiteral("85")});
    if (rc != 0) std::fprintf(stderr, "velmoran-cli failed (%d)\n", rc);
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zoomed_save_bench VELMORAN_CLI [runs] [DIR]\n");
        return 2;
    }
    const QString cli = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir scratch;
    const QString dir = argc > 3 ? QString::fromLocal8Bit(argv[3]) : scratch.path();
    PrintingSeam seam;
    setUi(&seam);
    Form1 form;
    form.show();
    QApplication::processEvents();

    // The same zoomed size: the window's own file is the command's input.
    const QString small = photo(dir, 1460, 1095);
    openZoomed(form, small);
    std::vector<double> window, command;
    const QString zoomed = QDir(dir).filePath(QStringLiteral("zoomed.jpg"));
    const QString again = QDir(dir).filePath(QStringLiteral("again.jpg"));
    for (int i = 0; i < runs; ++i) {
        window.push_back(saveJpeg(form, dir, QStringLiteral("zoomed.jpg")));
        command.push_back(cliConvert(cli, zoomed, again));
    }
    const QSize size = QImageReader(zoomed).size();
    const double mp = size.width() * double(size.height()) / 1e6;
    const double w = median(window), c = median(command);
    std::printf("1460 x 1095 at 1000 %% to JPEG (%d x %d, %.0f MP), median of %d\n", size.width(), size.height(), mp,
                runs);
    std::printf("  window %8.0f ms (%5.0f MP/s)   velmoran-cli convert %8.0f ms (%5.0f MP/s)   ratio %.2f\n", w,
                mp / w * 1000, c, mp / c * 1000, w / c);
    std::printf("  window peak memory so far %6.0f MB\n", peakMb());
    std::fflush(stdout);
    QFile::remove(zoomed);
    QFile::remove(again);

    const QString large = photo(dir, 5472, 3648);
    openZoomed(form, large);
    window.clear();
    for (int i = 0; i < runs; ++i) window.push_back(saveJpeg(form, dir, QStringLiteral("zoomed20.jpg")));
    const QSize largeSize = QImageReader(QDir(dir).filePath(QStringLiteral("zoomed20.jpg"))).size();
    const double largeMp = largeSize.width() * double(largeSize.height()) / 1e6;
    const double lw = median(window);
    std::printf("5472 x 3648 at 1000 %% to JPEG (%d x %d, %.0f MP), median of %d\n", largeSize.width(),
                largeSize.height(), largeMp, runs);
    std::printf("  window %8.0f ms (%5.0f MP/s; the command's rate above: %.2f x its time for this size)\n", lw,
                largeMp / lw * 1000, (lw / largeMp) / (c / mp));
    std::printf("  window peak memory %6.0f MB (the 20 MP source alone: %.0f MB)\n", peakMb(),
                5472.0 * 3648 * 4 / (1024 * 1024));
    QFile::remove(QDir(dir).filePath(QStringLiteral("zoomed20.jpg")));
    setUi(nullptr);
    return 0;
}
