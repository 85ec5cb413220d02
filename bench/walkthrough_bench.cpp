// A user's walk through both windows on one photo, in the real windows on a
// real display (run under xvfb-run): the main window opens the photo at
// divisor 1 and takes five quality steps; the conversion window opens it,
// zooms to 1000 % and back to 100 %, crops, and writes it as a 256-colour
// GIF. Each step is timed from the event to the painted window; screenshots
// of the screen after the main steps are written to DIR.
// Usage: xvfb-run -a -s "-screen 0 1280x1024x24" walkthrough_bench PHOTO DIR

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>

#include <cstdio>
#include <functional>

#include "app/frm_main.h"
#include "convert/conversion_state.h"
#include "convert/form1.h"
#include "platform/folder_lists.h"
#include "platform/picture_box.h"
#include "platform/ui_seam.h"

namespace {

using namespace velmoran;

// Answers the open dialog with the photo; message boxes are printed.
class WalkSeam final : public UiSeam {
public:
    QString next;
    MsgAnswer message(QWidget*, const MessageRequest& r) override {
        std::printf("  message box: %s\n", qPrintable(r.text));
        return r.buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes;
    }
    QString fileDialog(QWidget*, const FileDialogRequest&) override { return next; }
};

QString g_dir;

void settle(QWidget& w) {
    QCoreApplication::processEvents();
    w.repaint();
}

double step(const char* what, QWidget& w, const std::function<void()>& act) {
    QElapsedTimer t;
    t.start();
    act();
    settle(w);
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("%-44s %8.1f ms\n", what, ms);
    std::fflush(stdout);
    return ms;
}

void shot(const char* name) {
    QCoreApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(g_dir).filePath(QString::fromUtf8(name) + ".png"));
}

template <class T>
T* control(Form1& form, const char* name) {
    return form.controls().get<T>(QString::fromUtf8(name));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: walkthrough_bench PHOTO DIR\n");
        return 2;
    }
    const QFileInfo photo(QString::fromLocal8Bit(argv[1]));
    g_dir = QString::fromLocal8Bit(argv[2]);
    WalkSeam seam;
    setUi(&seam);
    seam.next = photo.absoluteFilePath();

    frm_Main main;
    main.show();
    settle(main);
    main.HSQuality[2]->setValue(1);
    settle(main);
    step("main: open at divisor 1", main, [&] { main.OpenPicture(); });
    shot("1-main-open");
    QScrollBar* quality = main.HSQuality[0];
    for (int i = 0; i < 5; ++i)
        step("main: quality step", main, [&] { quality->triggerAction(QAbstractSlider::SliderSingleStepAdd); });
    shot("2-main-quality");

    Form1 form(&main);
    form.show();
    settle(form);
    step("conversion: open at 100 %", form, [&] {
        form.Command1_Click();
        control<DirList>(form, "Dir1")->setPath(photo.absolutePath());
        control<FileList>(form, "File1")->selectName(photo.fileName());
        form.File1_Click();
        form.Command3_Click();
    });
    step("conversion: zoom tool on", form, [&] { form.Image1_Click(4); });
    double worst = 0;
    while (convert::conversionState().ZoomPercent < 1000)
        worst = std::max(worst, step("conversion: zoom step in", form, [&] { form.Picture1_MouseDown(kLeftButton, 5, 5); }));
    shot("3-conversion-1000");
    while (convert::conversionState().ZoomPercent > 100)
        worst = std::max(worst, step("conversion: zoom step out", form, [&] { form.Picture1_MouseDown(kRightButton, 5, 5); }));
    std::printf("worst zoom step: %.1f ms\n", worst);
    step("conversion: crop", form, [&] {
        form.Image1_Click(1);
        form.Picture1_MouseDown(kLeftButton, 100, 80);
        form.Picture1_MouseMove(400, 300);
        form.Picture1_MouseMove(600, 400);
        form.Picture1_MouseUp();
    });
    shot("4-conversion-crop");
    step("conversion: write GIF 256", form, [&] {
        form.Command2_Click();
        control<QComboBox>(form, "Combo1")->setCurrentText(QStringLiteral("gif"));
        form.Combo1_Click();
        auto* depths = control<QComboBox>(form, "Combo2");
        depths->setCurrentIndex(depths->findText(QStringLiteral("8位256色")));
        form.Combo2_Click();
        form.Command4_Click();
        control<QLineEdit>(form, "Text1")->setText(QStringLiteral("walkthrough.gif"));
        form.Command3_Click();
    });
    std::printf("Label1: %s\n", qPrintable(control<QLabel>(form, "Label1")->text()));
    shot("5-conversion-written");
    setUi(nullptr);
    return 0;
}
