// Screenshots of every window on a real display, for looking the layout over
// (nothing cut off, nothing overlapping): the main window maximised and
// restored, empty and with a photo open, each of its menus and context menus,
// its output-format list and its batch panel; the conversion window with its
// file frame, format frame and the photo zoomed; the announcements and help
// windows. Run it under a window manager on a 1920 x 1080 screen
// (bench/run_shots.sh does):
//   xvfb-run -a -s "-screen 0 1920x1080x24" sh -c 'openbox & sleep 1; main_window_shots_bench PHOTO FOLDER DIR'
// PHOTO is opened; FOLDER is the batch panel's source folder (and the
// conversion window's); one PNG a view is written to DIR and named on stdout.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>

#include "app/frm_main.h"
#include "app/show_maximised.h"
#include "convert/form1.h"
#include "notice/frm_help.h"
#include "notice/frm_net_tarnelo.h"
#include "platform/folder_lists.h"
#include "platform/picture_box.h"
#include "platform/ui_seam.h"

namespace {

using namespace velmoran;

class ShotSeam final : public UiSeam {
public:
    QString next;
    MsgAnswer message(QWidget*, const MessageRequest& r) override {
        std::printf("  message box: %s\n", qPrintable(r.text));
        return r.buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes;
    }
    QString fileDialog(QWidget*, const FileDialogRequest&) override { return next; }
};

QString g_dir;

// Lets the window manager place and paint what was just shown.
void settle(int ms = 400) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The whole screen, and the active window alone at its own pixels.
void shot(const QString& name) {
    settle();
    const QString file = QDir(g_dir).filePath(name + ".png");
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    if (QWidget* active = QApplication::activeWindow())
        active->grab().save(QDir(g_dir).filePath(name + "-window.png"));
    std::printf("%s\n", qPrintable(file));
    std::fflush(stdout);
}

// A popup menu is modal in its own loop: the shot is taken from a timer.
void menuShot(QMenu* menu, QWidget* over, const QString& name) {
    QTimer::singleShot(500, menu, [menu, name] {
        shot(name);
        menu->close();
    });
    menu->exec(over->mapToGlobal(over->rect().center()));
}

void comboShot(QComboBox* combo, const QString& name) {
    combo->showPopup();
    shot(name);
    combo->hidePopup();
}

void restore(QWidget& window) {
    window.showNormal();
    settle(600);
}

void shotsOfTheMainWindow(frm_Main& main, const QString& photo, const QString& folder, ShotSeam& seam,
                          const QString& state) {
    seam.next = photo;
    main.OpenPicture();
    shot(state + "-main-open");
    main.mnuFile->setEnabled(true);
    menuShot(main.mnuFile, main.picC[0], state + "-main-file-menu");
    menuShot(main.mnuSelect, main.picC[0], state + "-main-select-menu");
    menuShot(main.qualityMenu, main.HSQuality[0], state + "-main-quality-menu");
    menuShot(main.paneMenu, main.picC[0], state + "-main-pane-menu");
    comboShot(main.cboFormat, state + "-main-format-list");
    main.moveBatchLists(main.Drive1, main.Dir1, folder);
    main.ShowBatchPanel();
    shot(state + "-main-batch-panel");
    main.Frame2->hide();
}

void shotsOfTheConversionWindow(frm_Main& main, const QString& photo, const QString& state, bool maximised) {
    Form1 form(&main, photo);
    if (maximised) showMaximisedOnScreen(&form);
    else form.show();
    shot(state + "-conversion-start");
    form.Command1_Click();
    shot(state + "-conversion-file-frame");
    form.controls().get<FileList>(QStringLiteral("File1"))->selectName(QFileInfo(photo).fileName());
    form.File1_Click();
    shot(state + "-conversion-file-chosen");
    form.Command3_Click();
    form.Image1_Click(4);
    for (int i = 0; i < 3; ++i) form.Picture1_MouseDown(kLeftButton, 5, 5);
    shot(state + "-conversion-zoomed");
    form.Command2_Click();
    shot(state + "-conversion-format-frame");
    comboShot(form.controls().get<QComboBox>(QStringLiteral("Combo1")), state + "-conversion-format-list");
    form.Command4_Click();
    shot(state + "-conversion-save-frame");
}

template <class Window>
void shotOfDialog(QWidget* parent, const QString& name) {
    Window window(parent);
    window.show();
    shot(name);
    window.close();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: main_window_shots_bench PHOTO FOLDER DIR\n");
        return 2;
    }
    const QString photo = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString folder = QString::fromLocal8Bit(argv[2]);
    g_dir = QString::fromLocal8Bit(argv[3]);
    std::printf("window manager: %s\n", windowManagerRunning() ? "yes" : "no");
    ShotSeam seam;
    setUi(&seam);

    frm_Main main;
    showMaximisedOnScreen(&main);
    shot("max-main-empty");
    shotsOfTheMainWindow(main, photo, folder, seam, "max");
    shotsOfTheConversionWindow(main, photo, "max", true);
    shotOfDialog<Frm_NetTarnelo>(&main, "max-announcements");
    shotOfDialog<Frm_help>(&main, "max-help");

    restore(main);
    shot("restored-main");
    shotsOfTheMainWindow(main, photo, folder, seam, "restored");
    shotsOfTheConversionWindow(main, photo, "restored", false);
    setUi(nullptr);
    return 0;
}
