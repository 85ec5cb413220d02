// A user's walk through both windows on one photo, in the real windows on a
// real display (run under xvfb-run): the main window opens the photo at
// divisor 1, takes five quality steps, steps the scale bar from 1 to 5,
// searches a quality for a file size and a score, and stretches the photo to
// 20000 x 10000 after its question; the conversion window opens it, zooms to
// 1000 % and back to 100 %, crops, and writes it as a 256-colour GIF. Each
// step is timed from the event to the painted window, and a watch on another
// thread reports every pause of the main thread longer than 200 ms (no event
// taken while not waiting for one), and whether the hourglass was up through
// it. Screenshots of the screen after the main steps are written to DIR.
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" walkthrough_bench PHOTO DIR

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/frm_main.h"
#include "convert/conversion_state.h"
#include "convert/form1.h"
#include "platform/folder_lists.h"
#include "platform/picture_box.h"
#include "platform/ui_seam.h"
#include "platform/xp_widgets.h"

namespace {

using namespace velmoran;
using Clock = std::chrono::steady_clock;

constexpr auto kPauseLimit = std::chrono::milliseconds(200);

// The main thread's heartbeat: the time of the last event it took, and
// whether it is waiting for events (idle, not paused).
std::atomic<Clock::rep> g_lastEvent{Clock::now().time_since_epoch().count()};
std::atomic<bool> g_waiting{false};

class WatchedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        g_lastEvent = Clock::now().time_since_epoch().count();
        return QApplication::notify(receiver, event);
    }
};

struct Pause {
    Clock::rep started = 0;  // the last event before it
    double ms = 0;
    bool hourglass = true;  // the hourglass was up at every look during the pause
};

// Looks at the heartbeat every 5 ms from its own thread.
class PauseWatch {
public:
    PauseWatch() : thread_([this] { run(); }) {}
    ~PauseWatch() {
        stop_ = true;
        thread_.join();
    }
    // The pauses that ended since the last call.
    std::vector<Pause> take() {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // lets a pause just ended be closed
        std::lock_guard lock(mutex_);
        return std::exchange(ended_, {});
    }

private:
    void run() {
        bool inPause = false;
        Pause current;
        Clock::rep started = 0;
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const Clock::rep last = g_lastEvent;
            const auto since = Clock::now() - Clock::time_point(Clock::duration(last));
            if (inPause && last != started) {  // an event came: the pause is over
                std::lock_guard lock(mutex_);
                ended_.push_back(current);
                inPause = false;
            }
            if (g_waiting || since < kPauseLimit) continue;
            if (!inPause) {
                inPause = true;
                started = last;
                current = Pause{};
                current.started = last;
            }
            current.ms = std::chrono::duration<double, std::milli>(since).count();
            current.hourglass = current.hourglass && screenMousePointer() == MousePointer::Hourglass;
        }
    }

    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Pause> ended_;
    std::thread thread_;
};

PauseWatch* g_watch = nullptr;
int g_bare = 0;  // pauses over the limit without the hourglass

// Answers the open dialog with the photo, the input boxes from a queue;
// message boxes are printed and answered Yes/OK.
class WalkSeam final : public UiSeam {
public:
    QString next;
    QStringList typed;
    MsgAnswer message(QWidget*, const MessageRequest& r) override {
        std::printf("  message box: %s\n", qPrintable(r.text));
        return r.buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes;
    }
    QString fileDialog(QWidget*, const FileDialogRequest&) override { return next; }
    QString inputBox(QWidget*, const InputRequest&) override { return typed.isEmpty() ? QString() : typed.takeFirst(); }
};

QString g_dir;

void settle(QWidget& w) {
    QCoreApplication::processEvents();
    w.repaint();
}

double step(const char* what, QWidget& w, const std::function<void()>& act) {
    // The bench's own work before the step (a screenshot) is no pause of the step.
    const Clock::rep begun = Clock::now().time_since_epoch().count();
    g_lastEvent = begun;
    QElapsedTimer t;
    t.start();
    act();
    settle(w);
    const double ms = t.nsecsElapsed() / 1e6;
    double longest = 0;
    bool covered = true;
    for (const Pause& p : g_watch->take()) {
        if (p.started < begun) continue;
        if (!p.hourglass)
            std::printf("  pause of %.1f ms without the hourglass, %.1f ms into the step\n", p.ms,
                        std::chrono::duration<double, std::milli>(Clock::duration(p.started - begun)).count());
        longest = std::max(longest, p.ms);
        covered = covered && p.hourglass;
        if (!p.hourglass) ++g_bare;
    }
    std::printf("%-44s %8.1f ms", what, ms);
    if (longest > 0) std::printf("   longest pause %7.1f ms%s", longest, covered ? " (hourglass)" : " WITHOUT HOURGLASS");
    std::printf("\n");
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

void walkTheMainWindow(frm_Main& main, WalkSeam& seam) {
    main.HSQuality[2]->setValue(1);
    settle(main);
    step("main: open at divisor 1", main, [&] { main.OpenPicture(); });
    shot("1-main-open");
    QScrollBar* quality = main.HSQuality[0];
    for (int i = 0; i < 5; ++i)
        step("main: quality step", main, [&] { quality->triggerAction(QAbstractSlider::SliderSingleStepAdd); });
    shot("2-main-quality");
    for (int i = 0; i < 4; ++i)
        step("main: scale step", main, [&] { main.HSQuality[2]->triggerAction(QAbstractSlider::SliderSingleStepAdd); });
    seam.typed = {QStringLiteral("300")};
    step("main: quality for 300 KB", main, [&] { main.mnuQualityForSize->trigger(); });
    seam.typed = {QStringLiteral("80")};
    step("main: quality for score 80", main, [&] { main.mnuQualityForScore->trigger(); });
    main.Text_w->setText(QStringLiteral("20000"));
    main.Text_h->setText(QStringLiteral("10000"));
    step("main: stretch to 20000 x 10000 (yes)", main, [&] { main.XPRadioButton2->QRadioButton::click(); });
    shot("3-main-huge");
    main.XPRadioButton1->QRadioButton::click();
    settle(main);
}

void walkTheConversionWindow(frm_Main& main, const QFileInfo& photo) {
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
    shot("4-conversion-1000");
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
    shot("5-conversion-crop");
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
    shot("6-conversion-written");
}

}  // namespace

int main(int argc, char** argv) {
    WatchedApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: walkthrough_bench PHOTO DIR\n");
        return 2;
    }
    // Waiting for events is no pause.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] { g_waiting = true; });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [] {
        g_waiting = false;
        g_lastEvent = Clock::now().time_since_epoch().count();
    });
    PauseWatch watch;
    g_watch = &watch;
    const QFileInfo photo(QString::fromLocal8Bit(argv[1]));
    g_dir = QString::fromLocal8Bit(argv[2]);
    WalkSeam seam;
    setUi(&seam);
    seam.next = photo.absoluteFilePath();

    frm_Main main;
    main.show();
    settle(main);
    walkTheMainWindow(main, seam);
    walkTheConversionWindow(main, photo);
    std::printf("pauses over 200 ms without the hourglass: %d\n", g_bare);
    setUi(nullptr);
    return 0;
}
