// The main window: start state, designed places, toolbar dispatch, the batch
// panel's opening, the scrolling panes and the start-up screen test.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "app/batch_panel.h"
#include "app/frm_main.h"
#include "app/main_toolbar.h"
#include "app/scroll_panes.h"
#include "app/shape_controls.h"
#include "app/startup.h"
#include "platform/picture_box.h"
#include "platform/xp_widgets.h"
#include "tests/support/scripted_seam.h"

using namespace velmoran;

namespace {

// Counts the compression steps and the modal windows instead of running them.
class CountingMain : public frm_Main {
public:
    // Replacing the showModal hook puts each request in the list and returns at once, so no nested
    // event loop holds up a test. The lambda keeps the window's own pointer and so is valid only
    // while the window lives.
    CountingMain() {
        showModal = [this](ModalWindow w) { modals.push_back(w); };
    }
    // These overrides replace the base steps entirely: a count goes up and no picture is opened,
    // recompressed or written. They act only once the base constructor has finished, since C++
    // sends virtual calls made during it to the base version.
    void OpenPicture() override { ++opened; }
    void ReloadPicture() override { ++reloads; }
    void ShowPreview() override { ++previews; }
    void SaveNewPicture() override { ++saved; }

    // What the window did, in a fixed order, for comparing with a table.
    QString effects() const {
        // Only non-zero counts are added, so an action without effect gives an empty string.
        // Opening and then saving gives "open x1,save x1", and saving first gives the same. Modal
        // windows alone keep their order of appearance. Reloads and previews are left out and have
        // to be checked through their counters.
        QStringList e;
        if (opened) e << QStringLiteral("open x%1").arg(opened);
        if (saved) e << QStringLiteral("save x%1").arg(saved);
        for (ModalWindow m : modals)
            e << (m == ModalWindow::Conversion      ? "conversion"
                  : m == ModalWindow::Announcements ? "announcements"
                                                    : "help");
        // isVisibleTo asks whether the panel would show if the window did, so this answer does not
        // depend on the window being open.
        if (Frame2->isVisibleTo(this)) e << QStringLiteral("batch panel");
        // A window that was not shown yet also counts as closed, so tests that compare this string
        // must show the window first.
        if (!isVisible()) e << QStringLiteral("closed");
        return e.join(QLatin1Char(','));
    }

    // Public, so that a test can note a count as its baseline, or reset it, after set-up steps
    // that raise it too.
    int opened = 0, reloads = 0, previews = 0, saved = 0;
    std::vector<ModalWindow> modals;
};

// A reload that takes longer than the arrows' auto-repeat delay and runs
// events meanwhile, as a large picture's does.
class SlowReloadMain : public CountingMain {
public:
    // The count goes up before the wait, so a second reload started by an event during the wait is
    // counted as well. qWait runs the event loop, which lets timers fire while the first step is
    // still in progress.
    void ReloadPicture() override {
        ++reloads;
        QTest::qWait(700);
    }
};

// Takes the box's own numbers, because QWidget::geometry() holds whole pixels and would lose a
// fractional size.
QRectF boxRect(const PictureBox* b) { return QRectF(b->Left(), b->Top(), b->Width(), b->Height()); }

// Sets the size alone. Tests of the scroll bars call SetupScrollPane afterwards to have ranges and
// visibility worked out from it.
void sizePicture(PictureBox* box, double w, double h) {
    box->setWidth(w);
    box->setHeight(h);
}

}  // namespace

// QtTest runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot named before the suffix, which then runs once per row, so the two names must change
// together. Tests share no window: those that need one build their own.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startState();
    void designedPlaces_data();
    void designedPlaces();
    void toolbarButtons();
    void dispatchByKey_data();
    void dispatchByKey();
    void hiddenControlsRunTheSteps();
    void helpWindowIsModal();
    void qualityBarsUpdateStateAndLabels();
    void oneClickOnAnArrowIsOneStepHowEverLongItTakes();
    void batchPanel_data();
    void batchPanel();
    void scrollBarsFollowThePictureSize();
    void panesScrollTogether();
    void panesWithDifferentRangesClamp();
    void screenThreshold_data();
    void screenThreshold();
    void startUpShowsMaximised();
};

// The window is built but not shown here, which is why visibility is asked with isVisibleTo(&w):
// isVisible() would be false for every child.
void MainWindowTest::startState() {
    // The seam collects message requests in its messages list instead of leaving the test to wait
    // on a box. Declared before the window, it is in place during construction and is destroyed
    // after it.
    test::ScriptedSeam seam;
    CountingMain w;
    QCOMPARE(w.LabInfo[0]->text(), QStringLiteral("原图片大小：=   WxH = "));
    QCOMPARE(w.LabInfo[1]->text(), QStringLiteral("新图片大小：=   WxH = "));
    QCOMPARE(w.LabQuality[0]->text(), QStringLiteral("50%"));
    QCOMPARE(w.LabQuality[1]->text(), QStringLiteral("100%"));
    QCOMPARE(w.LabQuality[2]->text(), QStringLiteral("5%"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Velmoran"));
    QCOMPARE(w.HSQuality[0]->value(), 50);
    QCOMPARE(w.HSQuality[1]->value(), 100);
    QCOMPARE(w.HSQuality[2]->value(), 5);
    QVERIFY(w.XPRadioButton1->isChecked());
    QVERIFY(!w.XPRadioButton2->isChecked());
    QCOMPARE(w.Text_w->text(), QStringLiteral("640"));
    QCOMPARE(w.Text_h->text(), QStringLiteral("480"));

    const MainState& s = w.state;
    QCOMPARE(s.Quality, 50);
    QCOMPARE(s.SelectionQuality, 100);
    QCOMPARE(int(s.ScaleDivisor), 5);
    QCOMPARE(s.NewWidth, 0);
    QCOMPARE(s.NewHeight, 0);
    QVERIFY(s.PictureFile.isEmpty());
    // With the closing slash, a file name can be appended to the folder directly.
    QVERIFY(s.ProgramFolder.endsWith(QLatin1Char('/')));
    QCOMPARE(s.LastFolder, batchStartFolder());  // Pictures, else home
    QVERIFY(s.LastFolder != s.ProgramFolder);
    QCOMPARE(s.BatchSourceDir, batchStartFolder());
    QVERIFY(s.BatchTargetDir.isEmpty());
    QVERIFY(!s.SelectionOn);
    QCOMPARE(s.LassoLineCount, 1);
    // The original width is an optional without a value here, so code must test it before reading,
    // whereas NewWidth and NewHeight start as a plain 0.
    QVERIFY(!s.OriginalWidth.has_value());

    // Hidden and disabled at start.
    QVERIFY(!w.Frame2->isVisibleTo(&w));
    // The list's type is spelled out because the controls have different classes, from which a
    // bare braced list could not deduce a common pointer type. A failure names the control by its
    // object name.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             w.cmdLoadPic, w.cmdSave_Show, w.cmdSave, w.HSQuality[1], w.LabQuality[1], w.Label1[1],
             w.picBack, w.picSelect, w.SR, w.SRR, w.SO, w.SL, w.HS[0], w.VS[0], w.HS[1],
             w.VS[1]})
        QVERIFY2(!hidden->isVisibleTo(&w), qPrintable(hidden->objectName()));
    for (QToolButton* b : w.optSelect) {
        QVERIFY(!b->isVisibleTo(&w));
        QVERIFY(!b->isEnabled());
    }
    QVERIFY(!w.cmdSave_Show->isEnabled());
    QVERIFY(!w.cmdSave->isEnabled());
    // The menu and its entries hold separate enabled flags: entry 0 is enabled although the menu
    // as a whole is not.
    QVERIFY(!w.mnuFile->isEnabled());
    QVERIFY(w.mnuFileOPS[0]->isEnabled());
    QVERIFY(!w.mnuFileOPS[1]->isEnabled());
    QVERIFY(!w.mnuFileOPS[3]->isEnabled());
    // Separators take up places 2 and 4 in the array, which is why Exit has index 5. Inserting an
    // entry shifts the indices used by the other tests too.
    QVERIFY(w.mnuFileOPS[2]->isSeparator() && w.mnuFileOPS[4]->isSeparator());
    QCOMPARE(w.mnuFileOPS[5]->text(), QStringLiteral("&Exit"));
    QVERIFY(!w.mnuSelect->isEnabled());
    // Exactly one of the six entries is checked, the last.
    for (int i = 0; i < 6; ++i) QCOMPARE(w.mnuSelectOPS[i]->isChecked(), i == 5);

    // The layout's reference values.
    QCOMPARE(w.layout.RatioX, 1.0f);
    QCOMPARE(w.layout.RatioY, 1.0f);
    QVERIFY(w.layout.DesignFontSize > 0);
    // The recorded layout has as many items as there are registered controls, so a control
    // registered without its designed place makes this fail.
    QCOMPARE(w.layout.DesignLayout.size(), w.controls().entries().size());
    // The design size is in twips, 15 to the pixel: 15240 / 15 = 1016, the toolbar's width in the
    // table of places, and 10710 / 15 = 714.
    QCOMPARE(w.layout.DesignWidth, 15240);
    QCOMPARE(w.layout.DesignHeight, 10710);
}

// Index -1 stands for a control that is not part of an array; otherwise the index picks the
// element. Positions are relative to the control's parent, so equal numbers in two rows need not
// mean the same spot in the window.
void MainWindowTest::designedPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRectF>("pixels");
    // Values must be streamed in the order in which the columns were added.
    auto row = [](const char* tag, const char* name, int index, QRectF r) {
        QTest::newRow(tag) << QString::fromLatin1(name) << index << r;
    };
    row("toolbar", "gojulanhu", -1, {0, 0, 1016, 37});
    row("size frame", "XPFrame1", -1, {24, 40, 481, 105});
    row("custom radio", "XPRadioButton2", -1, {40, 32, 105, 17});
    row("scale radio", "XPRadioButton1", -1, {40, 72, 129, 17});
    row("width box", "Text_w", -1, {224, 16, 73, 18});
    row("height box", "Text_h", -1, {224, 40, 73, 18});
    row("scale bar", "HSQuality", 2, {184, 72, 140, 19});
    // The bar ends at 184 + 140 = 324, so its label starts 4 pixels further on. The quality bar
    // and its label keep the same gap: 136 + 140 + 4 = 280.
    row("scale label", "LabQuality", 2, {328, 72, 30, 16});
    row("info frame", "XPFrame2", -1, {528, 40, 449, 105});
    row("quality bar", "HSQuality", 0, {136, 48, 140, 19});
    row("quality label", "LabQuality", 0, {280, 48, 30, 16});
    row("left pane", "picC", 0, {24, 152, 480, 509});
    // The left pane ends at 24 + 480 = 504, which leaves 24 pixels before this one. The right
    // pane's vertical scroll bar has to fit in that gap.
    row("right pane takes the left's size", "picC", 1, {528, 152, 480, 509});
    // 62 by 53 is the size of a picture box with nothing opened, and the size by which the batch
    // panel decides to warn.
    row("left picture", "PIC", 0, {0, 0, 62, 53});
    row("right picture", "PIC", 1, {0, 0, 62, 53});
    row("batch panel", "Frame2", -1, {112, 160, 721, 361});
    row("cancel button", "XPButton2", -1, {224, 72, 81, 25});
    row("batch width", "Text_Nw", -1, {96, 8, 73, 18});
    row("batch height", "Text_Nh", -1, {96, 32, 73, 18});
    row("batch quality", "LabQuality", 3, {280, 24, 30, 16});
    row("run button", "Command3", -1, {112, 72, 81, 25});
    // Moved 8 pixels right of its designed place: the line before it ends
    // there in today's fonts.
    row("progress label", "Label14", -1, {464, 40, 71, 13});
    // The label before it ends at 464 + 71 = 535, one pixel short of the bar, so a wider label
    // would run into it.
    row("progress bar", "ProgressBar1", -1, {536, 40, 177, 17});
    // The file lists are wider than designed, the folder lists narrower, so
    // that files' names show whole more often.
    row("source folders", "Dir1", -1, {8, 136, 161, 202});
    row("destination drives", "Drive2", -1, {472, 144, 105, 20});
    row("destination files", "File2", -1, {544, 168, 145, 174});
}

// A new window per row, so no row sees places changed by another. A name or index that is not
// registered stops at the null check, before the pointer is used.
void MainWindowTest::designedPlaces() {
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QRectF, pixels);
    CountingMain w;
    QWidget* c = w.controls().find(name, index);
    QVERIFY(c);
    if (auto* box = qobject_cast<PictureBox*>(c))
        QCOMPARE(boxRect(box), pixels);
    else
        QCOMPARE(QRectF(c->geometry()), pixels);
}

void MainWindowTest::toolbarButtons() {
    CountingMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<QAction*> actions = w.gojulanhu->actions();
    const QStringList captions = {"打开图片", "连压多图", "保存图片", "格式转换",
                                  "最新公告", "帮助信息", "系统退出"};
    // An empty tip skips the comparison for that button. QAction::toolTip() falls back on the
    // action's text when no tip is set, so comparing it with an empty string would fail.
    const QStringList tips = {"打开各种类型的图片", "连续压缩多张图片", "保存新的图片",
                              "图片格式转换", "软件最新公告", "", "系统退出"};
    // A wrong count ends the test here, before the loop indexes the actions.
    QCOMPARE(actions.size(), 7);
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(actions[i]->text(), captions[i]);
        QCOMPARE(actions[i]->data().toString(), captions[i]);  // the key is the caption
        QVERIFY(!actions[i]->icon().isNull());
        if (!tips[i].isEmpty()) QCOMPARE(actions[i]->toolTip(), tips[i]);
    }
    // A click on a button reaches the dispatcher with its key.
    actions[0]->trigger();
    actions[2]->trigger();
    QCOMPARE(w.effects(), QStringLiteral("open x1,save x1"));
}

// An empty effect means that the key must do nothing. The last rows are near misses, with a blank
// added, a part of a caption and a tool tip, which hold the dispatcher to matching the whole
// caption exactly.
void MainWindowTest::dispatchByKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("effects");
    QTest::newRow("open") << "打开图片" << "open x1";
    QTest::newRow("batch") << "连压多图" << "batch panel";
    QTest::newRow("save") << "保存图片" << "save x1";
    QTest::newRow("conversion") << "格式转换" << "conversion";
    QTest::newRow("announcements") << "最新公告" << "announcements";
    QTest::newRow("help") << "帮助信息" << "help";
    QTest::newRow("exit") << "系统退出" << "closed";
    QTest::newRow("empty key") << "" << "";
    QTest::newRow("trailing blank") << "打开图片 " << "";
    QTest::newRow("part of a key") << "帮助" << "";
    QTest::newRow("tool tip, not key") << "保存新的图片" << "";
    QTest::newRow("latin") << "Exit" << "";
}

// The window is shown before the key is sent, so "closed" in the result can only come from the
// key.
void MainWindowTest::dispatchByKey() {
    QFETCH(QString, key);
    QFETCH(QString, effects);
    test::ScriptedSeam seam;
    CountingMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.gojulanhu_ButtonClick(key);
    QCOMPARE(w.effects(), effects);
}

// Hidden buttons and menu entries must lead to the same steps as the toolbar. Opening is reached
// by cmdLoadPic and entry 0, saving by cmdSave and entry 3, which makes two of each.
void MainWindowTest::hiddenControlsRunTheSteps() {
    test::ScriptedSeam seam;
    CountingMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Taken after the window is exposed, so that previews counted earlier do not disturb the
    // comparison below.
    const int previewsAtStart = w.previews;
    // click() does nothing on a disabled button, and trigger() nothing on a disabled action, so
    // those that start disabled are enabled first. Being hidden does not stop either call.
    w.cmdSave_Show->setEnabled(true);
    w.cmdSave->setEnabled(true);
    w.cmdLoadPic->click();
    w.cmdSave_Show->click();
    w.cmdSave->click();
    w.mnuFileOPS[0]->trigger();
    w.mnuFileOPS[3]->setEnabled(true);
    w.mnuFileOPS[3]->trigger();
    QCOMPARE(w.opened, 2);
    QCOMPARE(w.saved, 2);
    QCOMPARE(w.previews, previewsAtStart + 1);
    QVERIFY(w.isVisible());
    w.mnuFileOPS[5]->trigger();
    QVERIFY(!w.isVisible());

    // The close box ends the window the same way.
    CountingMain other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QVERIFY(other.close());
    QVERIFY(!other.isVisible());
}

void MainWindowTest::helpWindowIsModal() {
    // Opening the batch panel at the end, with no picture opened, raises the small-size message.
    // The seam takes it, so it cannot block the test.
    test::ScriptedSeam seam;
    frm_Main w;  // the real modal windows
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QString shown;
    bool modal = false;
    // The button call below does not return while the help window is open, so the check is queued
    // beforehand and runs inside the dialog's own event loop. Results go out through variables
    // because a failing QVERIFY in here would leave only the lambda.
    QTimer::singleShot(0, &w, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (m) {
            shown = QString::fromLatin1(m->metaObject()->className());
            modal = m->isModal();
        }
        // All visible dialogs are rejected, not just the active one, since one left open would
        // keep the call below from returning.
        for (QWidget* top : QApplication::topLevelWidgets())  // never leave a dialog open
            if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->reject();
    });
    w.gojulanhu_ButtonClick(QStringLiteral("帮助信息"));
    QCOMPARE(shown, QStringLiteral("velmoran::Frm_help"));
    QVERIFY(modal);
    // Once it is closed the main window takes input again.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    w.gojulanhu_ButtonClick(QStringLiteral("连压多图"));
    QVERIFY(w.Frame2->isVisible());
}

// The three bars have different costs: the first triggers a preview, the second only updates state
// and label, and the third reloads the picture. The values set differ from the starting 50, 100
// and 5, because setValue with an unchanged value emits no signal.
void MainWindowTest::qualityBarsUpdateStateAndLabels() {
    CountingMain w;
    const int previews = w.previews;
    w.HSQuality[0]->setValue(73);
    QCOMPARE(w.state.Quality, 73);
    QCOMPARE(w.LabQuality[0]->text(), QStringLiteral("73%"));
    QCOMPARE(w.previews, previews + 1);
    w.HSQuality[1]->setValue(1);
    QCOMPARE(w.state.SelectionQuality, 1);
    QCOMPARE(w.LabQuality[1]->text(), QStringLiteral("1%"));
    QCOMPARE(w.previews, previews + 1);
    w.HSQuality[2]->setValue(10);
    QCOMPARE(int(w.state.ScaleDivisor), 10);
    QCOMPARE(w.LabQuality[2]->text(), QStringLiteral("10%"));
    QCOMPARE(w.reloads, 1);
    static_cast<QAbstractButton*>(w.XPRadioButton2)->click();  // a real click, not the signal
    // One click checks one radio button and unchecks the other, yet it must cause a single reload,
    // not one for each change.
    QCOMPARE(w.reloads, 2);
    QVERIFY(!w.XPRadioButton1->isChecked());
}

// The reload runs events for 700 ms while the press is still being handled, so the bar's repeat
// timer can fall due before the release is even sent. That must not add a second step.
void MainWindowTest::oneClickOnAnArrowIsOneStepHowEverLongItTakes() {
    test::ScriptedSeam seam;
    SlowReloadMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QScrollBar* bar = w.HSQuality[2];
    bar->setValue(1);
    // Moving the bar from 5 to 1 reloads too, so the count is cleared afterwards.
    w.reloads = 0;
    // Four pixels from the right edge, at half height, lies on the right arrow. At the designed
    // 140 by 19 pixels the point is (136, 9).
    const QPoint arrow(bar->width() - 4, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow);
    QTest::qWait(700);  // longer than the first repeat delay
    QCOMPARE(bar->value(), 2);
    QCOMPARE(w.reloads, 1);

    // Held down, the arrow repeats.
    QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
    // The press itself takes the bar from 2 to 3, so a value above 3 proves at least one repeat.
    // The long limit leaves room for the 700 ms that each step takes.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 3, 10000);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow);
    // Read after the release. The wait that follows would show a repeat timer still running.
    const int held = bar->value();
    QTest::qWait(700);
    QCOMPARE(bar->value(), held);
}

// The warning goes by the rounded size being exactly 62 wide or exactly 53 high, as for an empty
// picture: a height of 52 passes. Halves round to the even neighbour, so 62.5 becomes 62 and
// warns, 52.5 becomes 52 and 63.5 becomes 64, and neither of these warns.
void MainWindowTest::batchPanel_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("newWidth");
    QTest::addColumn<int>("newHeight");
    QTest::addColumn<bool>("warned");
    QTest::newRow("empty picture") << 62.0 << 53.0 << 62 << 53 << true;
    QTest::newRow("width 62 only") << 62.0 << 400.0 << 62 << 400 << true;
    QTest::newRow("height 53 only") << 300.0 << 53.0 << 300 << 53 << true;
    QTest::newRow("62.5 rounds to 62") << 62.5 << 400.0 << 62 << 400 << true;
    QTest::newRow("52.5 rounds to 52") << 300.0 << 52.5 << 300 << 52 << false;
    QTest::newRow("63.5 rounds to 64") << 63.5 << 400.0 << 64 << 400 << false;
    QTest::newRow("opened picture") << 204.6 << 153.4 << 205 << 153 << false;
}

void MainWindowTest::batchPanel() {
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(int, newWidth);
    QFETCH(int, newHeight);
    QFETCH(bool, warned);
    test::ScriptedSeam seam;
    CountingMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Size and quality are set before the key is sent, because the panel takes both over as it
    // opens.
    sizePicture(w.PIC[0], width, height);
    w.HSQuality[0]->setValue(64);
    w.gojulanhu_ButtonClick(QStringLiteral("连压多图"));

    QCOMPARE(w.state.NewWidth, newWidth);
    QCOMPARE(w.state.NewHeight, newHeight);
    QCOMPARE(w.state.Quality, 64);
    QCOMPARE(w.Text_Nw->text(), QString::number(newWidth));
    QCOMPARE(w.Text_Nh->text(), QString::number(newHeight));
    QCOMPARE(w.LabQuality[3]->text(), QStringLiteral("64%"));
    // A wrong number of messages ends the test here, so messages[0] is read only when it exists.
    QCOMPARE(seam.messages.size(), size_t(warned ? 1 : 0));
    if (warned) {
        QCOMPARE(seam.messages[0].text,
                 QStringLiteral("新图片的宽度和高度较小,请您打开图片后，重新调整新图片的宽度和高度"));
        QCOMPARE(seam.messages[0].title, QStringLiteral("操作报告"));
        QVERIFY(seam.messages[0].buttons == MsgButtons::Ok);
    }
    QVERIFY(w.Frame2->isVisible());  // opens in both cases
    // The cast selects QAbstractButton's own click(), as for the radio button in the quality bar
    // test.
    static_cast<QAbstractButton*>(w.XPButton2)->click();
    QVERIFY(!w.Frame2->isVisible());
}

// The horizontal range is the picture's width less the pane's, plus 12. With a pane of 480, a
// picture of 980 gives 980 - 480 + 12 = 512. The bar shows from equal width upwards; one pixel
// less hides it although its maximum is still 11.
void MainWindowTest::scrollBarsFollowThePictureSize() {
    CountingMain w;
    struct Case {
        const char* what;
        double width;
        bool visible;
        int maximum;
    };
    const double W = w.picC[0]->Width();
    const Case cases[] = {
        {"exactly as wide", W, true, 12},
        {"one pixel narrower", W - 1, false, 11},
        {"500 pixels wider", W + 500, true, 512},
    };
    for (const Case& c : cases) {
        // A height of 10 fits the pane easily, so the vertical bar must stay hidden in all three
        // cases.
        sizePicture(w.PIC[0], c.width, 10);
        SetupScrollPane(w.picC[0], w.PIC[0], w.HS[0], w.VS[0]);
        QVERIFY2(w.HS[0]->isVisibleTo(&w) == c.visible, c.what);
        QVERIFY2(w.HS[0]->maximum() == c.maximum, c.what);
        QVERIFY2(!w.VS[0]->isVisibleTo(&w), c.what);
    }
    // The places are read after the last case, in which the bar is visible. It lies one pixel
    // below the pane, at 152 + 509 + 1 = 662.
    QCOMPARE(w.HS[0]->geometry().top(), 152 + 509 + 1);
    QCOMPARE(w.HS[0]->geometry().left(), 24);
    QCOMPARE(w.HS[0]->width(), 480);
    // A page is a tenth of the bar's 480 pixels.
    QCOMPARE(w.HS[0]->pageStep(), 48);

    // The right pane's vertical bar sits in the gap, just left of its container.
    sizePicture(w.PIC[1], 10, 2000);
    SetupScrollPane(w.picC[1], w.PIC[1], w.HS[1], w.VS[1]);
    const QRect v = w.VS[1]->geometry();
    QVERIFY(w.VS[1]->isVisibleTo(&w));
    QCOMPARE(v.x() + v.width() + 1, w.picC[1]->x());
    // The bar must not cover the left pane. With its right edge one pixel short of 528 and the
    // left pane ending at 504, it can be at most 23 pixels wide.
    QVERIFY(v.x() >= w.picC[0]->x() + w.picC[0]->width());
    QCOMPARE(v.top(), w.picC[1]->y());
    QCOMPARE(v.height(), w.picC[1]->height());
}

// Both pictures get the same size and so the same ranges, 1500 - 480 + 12 = 1032 across, which
// keeps the values used here clear of clamping. A picture's position is its bar's value negated.
void MainWindowTest::panesScrollTogether() {
    CountingMain w;
    for (int i = 0; i < 2; ++i) {
        sizePicture(w.PIC[i], 1500, 1200);
        SetupScrollPane(w.picC[i], w.PIC[i], w.HS[i], w.VS[i]);
    }
    // The right pane moves the left one ...
    w.HS[1]->setValue(300);
    QCOMPARE(w.HS[0]->value(), 300);
    QCOMPARE(w.PIC[0]->Left(), -300.0);
    QCOMPARE(w.PIC[1]->Left(), -300.0);
    w.VS[1]->setValue(250);
    QCOMPARE(w.VS[0]->value(), 250);
    QCOMPARE(w.PIC[0]->Top(), -250.0);
    QCOMPARE(w.PIC[1]->Top(), -250.0);
    // ... and the left one the right, also by a drag of the thumb.
    w.HS[0]->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(w.HS[1]->value(), 0);
    QCOMPARE(w.PIC[0]->Left(), 0.0);
    QCOMPARE(w.PIC[1]->Left(), 0.0);
    w.VS[0]->setSliderDown(true);
    // While the slider is held down, setSliderPosition acts like a drag: with tracking on, Qt's
    // default, the value follows at once and the other pane must move before the release.
    w.VS[0]->setSliderPosition(400);
    QCOMPARE(w.VS[1]->value(), 400);
    QCOMPARE(w.PIC[1]->Top(), -400.0);
    QCOMPARE(w.PIC[0]->Top(), -400.0);
    w.VS[0]->setSliderDown(false);
    QCOMPARE(w.PIC[0]->Left(), 0.0);  // the other direction stays put
}

// With a pane of 480 the left bar ends at 1000.4 - 480 + 12, which is 532 in whole steps, and the
// right one at 999 - 480 + 12 = 531.
void MainWindowTest::panesWithDifferentRangesClamp() {
    CountingMain w;
    // The right picture is a pixel narrower: its bar ends one step earlier.
    sizePicture(w.PIC[0], 1000.4, 600);
    sizePicture(w.PIC[1], 999, 600);
    for (int i = 0; i < 2; ++i) SetupScrollPane(w.picC[i], w.PIC[i], w.HS[i], w.VS[i]);
    const int end0 = w.HS[0]->maximum();
    QCOMPARE(w.HS[1]->maximum(), end0 - 1);

    // The right bar can follow only to 531. If that clamped value were passed back, the left bar
    // would drop from 532 and its last step could not be reached.
    w.HS[0]->setValue(end0);
    QCOMPARE(w.HS[0]->value(), end0);  // the moved bar keeps its value
    QCOMPARE(w.PIC[0]->Left(), double(-end0));
    QCOMPARE(w.HS[1]->value(), end0 - 1);
    QCOMPARE(w.PIC[1]->Left(), double(-(end0 - 1)));  // each picture matches its own bar

    // A pane whose picture fits has no range: its picture stays in the corner.
    sizePicture(w.PIC[1], 62, 53);
    SetupScrollPane(w.picC[1], w.PIC[1], w.HS[1], w.VS[1]);
    w.HS[0]->setValue(100);
    QCOMPARE(w.PIC[1]->Left(), 0.0);
    QCOMPARE(w.HS[1]->value(), 0);
    QCOMPARE(w.PIC[0]->Left(), -100.0);
}

// The limit of 15300 by 11475 twips is 1020 by 765 pixels at 15 twips each, so a 1024 by 768
// screen, 15360 by 11520 twips, passes with a little to spare. Falling short in one direction
// alone is enough for the warning.
void MainWindowTest::screenThreshold_data() {
    QTest::addColumn<QSize>("twips");
    QTest::addColumn<bool>("warned");
    QTest::newRow("exactly the design") << QSize(15300, 11475) << false;
    QTest::newRow("one twip narrower") << QSize(15299, 11475) << true;
    QTest::newRow("one twip lower") << QSize(15300, 11474) << true;
    QTest::newRow("larger") << QSize(28800, 16200) << false;
    QTest::newRow("800 x 600") << QSize(12000, 9000) << true;
}

// The size comes in as an argument, so the result does not depend on the screen the test runs on,
// and no window is needed.
void MainWindowTest::screenThreshold() {
    QFETCH(QSize, twips);
    QFETCH(bool, warned);
    test::ScriptedSeam seam;
    warnIfScreenTooSmall(twips);
    QCOMPARE(seam.messages.size(), size_t(warned ? 1 : 0));
    if (warned) {
        const MessageRequest& m = seam.messages[0];
        QCOMPARE(m.text, QStringLiteral("软件需要 1024 * 768 的屏幕分辨率才能正常显示。"
                                        "否则运行界面可能和设计界面不相同。"));
        QCOMPARE(m.title, QStringLiteral("屏幕尺寸较小"));
        QVERIFY(m.icon == MsgIcon::Information);
        QVERIFY(m.buttons == MsgButtons::Ok);
    }
}

void MainWindowTest::startUpShowsMaximised() {
    test::ScriptedSeam seam;
    // 15000 twips are 1000 pixels, below the limit of 15300, while the height is exactly enough:
    // the width alone causes the one message.
    auto small = startUp(QSize(15000, 11475));
    QCOMPARE(seam.messages.size(), size_t(1));  // reported, and the start goes on
    QVERIFY(small->isVisible());
    // The state is a set of flags, so the maximised bit is tested by itself and others may be set
    // beside it.
    QVERIFY(small->windowState() & Qt::WindowMaximized);
    QCOMPARE(small->LabQuality[0]->text(), QStringLiteral("50%"));
}

// Supplies a main() that creates the QApplication the widgets need before the tests run. The moc
// output is included after it because the Q_OBJECT class is defined in this source file, not in a
// header.
QTEST_MAIN(MainWindowTest)
#include "main_window_qtest.moc"
