#include "app/frm_main.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

#include "app/batch_panel.h"
#include "app/lost_focus.h"
#include "app/main_drops.h"
#include "app/main_folders.h"
#include "imaging/picture_formats.h"
#include "app/main_toolbar.h"
#include "app/output_format_choice.h"
#include "app/proportional_layout.h"
#include "app/scroll_panes.h"
#include "app/shape_controls.h"
#include "platform/folder_lists.h"
#include "platform/fonts.h"
#include "platform/picture_box.h"
#include "platform/twips.h"
#include "platform/ui_seam.h"
#include "platform/xp_widgets.h"

namespace velmoran {
namespace {

const QColor kWindowBack = colorFromBgr(0xFFC0C0);
const QColor kPaneBack = colorFromBgr(0xC0FFC0);
const QColor kBatchBack = colorFromBgr(0xFFFFC0);
const QColor kButtonFace = colorFromBgr(0xF0F0F0);
const QColor kBlue = colorFromBgr(0xFF0000);
const QColor kDarkBlue = colorFromBgr(0x800000);
const QColor kRed = colorFromBgr(0x0000FF);

// Places as designed, twips (left, top, width, height).
const QRect kWindowTwips(60, 435, 15240, 10710);
const QRect kEmptyPictureTwips(0, 0, 930, 795);

void setTextColor(QWidget* w, const QColor& color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    pal.setColor(QPalette::ButtonText, color);
    w->setPalette(pal);
}

void setBackColor(QWidget* w, const QColor& color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QLabel* label(const QString& text, QWidget* parent, const QColor& color = Qt::black) {
    auto* l = new QLabel(text, parent);
    setTextColor(l, color);
    return l;
}

// A bordered label with its text centred, beside a quality or scale bar.
QLabel* valueLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QLineEdit* textBox(const QString& text, QWidget* parent) {
    auto* t = new QLineEdit(text, parent);
    t->setAlignment(Qt::AlignCenter);
    return t;
}

// Keys move the bar as a Windows scroll bar: Left, Up and Page Up lower it,
// Right, Down and Page Down raise it (Qt 6 turns Left and Right around).
//
// A step may reload the picture, taking longer than the arrow's auto-repeat
// delay and running events on the way. A repeat that falls due while a step
// is still being shown is dropped, and after a slow step the repeat starts
// over with its first delay, so that a release waiting in the queue is seen
// first: one click is one step, whatever the step costs; holding the arrow
// still repeats.
class KeyedScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up: triggerAction(SliderSingleStepSub); break;
        case Qt::Key_Right:
        case Qt::Key_Down: triggerAction(SliderSingleStepAdd); break;
        case Qt::Key_PageUp: triggerAction(SliderPageStepSub); break;
        case Qt::Key_PageDown: triggerAction(SliderPageStepAdd); break;
        case Qt::Key_Home: triggerAction(SliderToMinimum); break;
        case Qt::Key_End: triggerAction(SliderToMaximum); break;
        default: QScrollBar::keyPressEvent(event); return;
        }
        event->accept();
    }

    void mousePressEvent(QMouseEvent* event) override {
        step([&] { QScrollBar::mousePressEvent(event); });
    }

    void timerEvent(QTimerEvent* event) override {
        if (stepping_) return;  // the repeat of a step still being shown
        step([&] { QScrollBar::timerEvent(event); });
    }

private:
    static constexpr int kRepeatDelayMs = 500;  // Qt's first auto-repeat delay
    static constexpr int kRepeatMs = 50;
    static constexpr int kSlowStepMs = kRepeatMs;

    template <typename Step>
    void step(Step&& run) {
        QElapsedTimer clock;
        clock.start();
        stepping_ = true;
        run();
        stepping_ = false;
        if (repeatAction() != SliderNoAction && clock.elapsed() > kSlowStepMs)
            setRepeatAction(repeatAction(), kRepeatDelayMs, kRepeatMs);
    }

    bool stepping_ = false;
};

QScrollBar* hBar(int minimum, int maximum, int largeChange, QWidget* parent) {
    auto* bar = new KeyedScrollBar(Qt::Horizontal, parent);
    bar->setRange(minimum, maximum);
    bar->setPageStep(largeChange);
    bar->setSingleStep(1);
    // In the tab order and focused by a click, so that keys move it.
    bar->setFocusPolicy(Qt::StrongFocus);
    // A drag reports its value once, when the thumb is let go.
    bar->setTracking(false);
    return bar;
}

QString percent(int value) { return QString::number(value) + QLatin1Char('%'); }

}  // namespace

frm_Main::frm_Main(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frm_Main"));
    setWindowTitle(QStringLiteral("Velmoran"));
    setWindowIcon(programIcon());
    setBackColor(this, kWindowBack);
    setGeometry(twipsRectToPixels(kWindowTwips.x(), kWindowTwips.y(), kWindowTwips.width(),
                                  kWindowTwips.height()));
    showModal = [this](ModalWindow which) { showModalWindow(which, this, state.PictureFile); };

    buildToolbar();
    buildSettingsFrame();
    buildInformationFrame();
    buildPanes();
    buildBatchPanel();
    buildHiddenControls();
    buildMenus();
    connectHandlers();
    connectSelection();
    connectFileSizeMenu();
    connectScoreDisplay();
    connectFastEncoding();
    Form_Load();
    restoreMainFolders(state);
    restoreBatchFolders(*this);
    state.OutputFormat = rememberedOutputFormat();
    cboFormat->setCurrentIndex(indexOf(state.OutputFormat));
    connect(cboFormat, &QComboBox::currentIndexChanged, this, [this] { OutputFormat_Change(); });
    takeMainWindowDrops(*this);
}

frm_Main::~frm_Main() {
    rememberMainFolders(state);
    rememberBatchFolders(state);
    rememberOutputFormat(state.OutputFormat);
}

void frm_Main::buildToolbar() {
    gojulanhu = velmoran::buildToolbar(this, [this](const QString& key) { gojulanhu_ButtonClick(key); });
    gojulanhu->setPalette(QPalette());
    gojulanhu->setAutoFillBackground(true);
    controls_.add(QStringLiteral("gojulanhu"), -1, gojulanhu, QRect(0, 0, 15240, 555));
}

void frm_Main::buildSettingsFrame() {
    XPFrame1 = new XPFrame(QStringLiteral("新图片大小的定义"), this);
    XPFrame1->setFont(designFont(QStringLiteral("宋体"), 9));
    controls_.add(QStringLiteral("XPFrame1"), -1, XPFrame1, QRect(360, 600, 7215, 1575));

    XPRadioButton2 = new XPRadioButton(QStringLiteral("自定义图片大小"), XPFrame1);
    setTextColor(XPRadioButton2, kDarkBlue);
    controls_.add(QStringLiteral("XPRadioButton2"), -1, XPRadioButton2, QRect(600, 480, 1575, 255));
    XPRadioButton1 = new XPRadioButton(QStringLiteral("新图片大小缩放比例"), XPFrame1);
    XPRadioButton1->setValue(true);
    controls_.add(QStringLiteral("XPRadioButton1"), -1, XPRadioButton1, QRect(600, 1080, 1935, 255));

    Label5 = label(QStringLiteral("宽度："), XPFrame1, kBlue);
    controls_.add(QStringLiteral("Label5"), -1, Label5, QRect(2760, 240, 0, 0));
    Text_w = textBox(QStringLiteral("640"), XPFrame1);
    controls_.add(QStringLiteral("Text_w"), -1, Text_w, QRect(3360, 240, 1095, 270));
    Label7 = label(QStringLiteral("(像素)"), XPFrame1, kBlue);
    controls_.add(QStringLiteral("Label7"), -1, Label7, QRect(4560, 240, 0, 0));
    Label6 = label(QStringLiteral("高度："), XPFrame1, kBlue);
    controls_.add(QStringLiteral("Label6"), -1, Label6, QRect(2760, 600, 0, 0));
    Text_h = textBox(QStringLiteral("480"), XPFrame1);
    controls_.add(QStringLiteral("Text_h"), -1, Text_h, QRect(3360, 600, 1095, 270));
    Label8 = label(QStringLiteral("(像素)"), XPFrame1, kBlue);
    controls_.add(QStringLiteral("Label8"), -1, Label8, QRect(4560, 600, 0, 0));
    for (QLabel* l : {Label5, Label6, Label7, Label8}) l->adjustSize();

    HSQuality[2] = hBar(1, 10, 10, XPFrame1);
    HSQuality[2]->setValue(5);
    controls_.add(QStringLiteral("HSQuality"), 2, HSQuality[2], QRect(2760, 1080, 2100, 285));
    LabQuality[2] = valueLabel(percent(5), XPFrame1);
    controls_.add(QStringLiteral("LabQuality"), 2, LabQuality[2], QRect(4920, 1080, 450, 240));
}

void frm_Main::buildInformationFrame() {
    XPFrame2 = new XPFrame(QString(), this);
    controls_.add(QStringLiteral("XPFrame2"), -1, XPFrame2, QRect(7920, 600, 6735, 1575));

    LabInfo[0] = label(QString(), XPFrame2, kRed);
    controls_.add(QStringLiteral("LabInfo"), 0, LabInfo[0], QRect(480, 360, 0, 0));
    Label1[0] = label(QStringLiteral("新图片质量调节："), XPFrame2, kDarkBlue);
    Label1[0]->adjustSize();
    controls_.add(QStringLiteral("Label1"), 0, Label1[0], QRect(480, 800, 0, 0));
    HSQuality[0] = hBar(1, 100, 10, XPFrame2);
    controls_.add(QStringLiteral("HSQuality"), 0, HSQuality[0], QRect(2040, 720, 2100, 285));
    LabQuality[0] = valueLabel(QString(), XPFrame2);
    controls_.add(QStringLiteral("LabQuality"), 0, LabQuality[0], QRect(4200, 720, 450, 240));
    LabInfo[1] = label(QString(), XPFrame2, kRed);
    controls_.add(QStringLiteral("LabInfo"), 1, LabInfo[1], QRect(480, 1200, 0, 0));
    LabFormat = label(QStringLiteral("输出格式："), XPFrame2, kDarkBlue);
    LabFormat->adjustSize();
    controls_.add(QStringLiteral("LabFormat"), -1, LabFormat, QRect(4700, 760, 0, 0));
    cboFormat = new QComboBox(XPFrame2);
    fillOutputFormats(*cboFormat);
    controls_.add(QStringLiteral("cboFormat"), -1, cboFormat, QRect(5640, 700, 1035, 300));  // clear of its label
}

void frm_Main::buildPanes() {
    const QRect containers[2] = {QRect(360, 2280, 7200, 7635), QRect(7920, 2280, 6810, 7635)};
    const QPoint pictures[2] = {QPoint(15, 15), QPoint(0, 0)};
    for (int i = 0; i < 2; ++i) {
        picC[i] = new PictureBox(this);
        picC[i]->setBorderStyle(BorderStyle::FixedSingle);
        picC[i]->setBackColor(kPaneBack);
        const QRect c = containers[i];
        controls_.add(QStringLiteral("picC"), i, picC[i], c);
        picC[i]->Move(twipsToPixels(c.x()), twipsToPixels(c.y()), twipsToPixels(c.width()),
                      twipsToPixels(c.height()));
        picC[i]->Cls();

        PIC[i] = new PictureBox(picC[i]);
        PIC[i]->setBackColor(kButtonFace);
        PIC[i]->setAutoSize(true);
        const QRect p(pictures[i], kEmptyPictureTwips.size());
        controls_.add(QStringLiteral("PIC"), i, PIC[i], p);
        PIC[i]->Move(twipsToPixels(p.x()), twipsToPixels(p.y()), twipsToPixels(p.width()),
                     twipsToPixels(p.height()));
        PIC[i]->Cls();
    }
    for (int i = 0; i < 2; ++i) {
        HS[i] = new QScrollBar(Qt::Horizontal, this);
        HS[i]->resize(100, 17);
        controls_.addUnplaced(QStringLiteral("HS"), i, HS[i]);
        VS[i] = new QScrollBar(Qt::Vertical, this);
        VS[i]->resize(17, 100);
        controls_.addUnplaced(QStringLiteral("VS"), i, VS[i]);
    }
    linkedPanes_ = new LinkedPanes(ScrollPane{PIC[0], HS[0], VS[0]}, ScrollPane{PIC[1], HS[1], VS[1]},
                                   this);
}

void frm_Main::buildBatchPanel() {
    Frame2 = new QFrame(this);
    Frame2->setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackColor(Frame2, kBatchBack);
    controls_.add(QStringLiteral("Frame2"), -1, Frame2, QRect(1680, 2400, 10815, 5415));

    Label2 = label(QStringLiteral("1、请您选择想要批量压缩图片的文件夹"), Frame2);
    controls_.add(QStringLiteral("Label2"), -1, Label2, QRect(120, 240, 3495, 255));
    Label4 = label(QStringLiteral("压缩后存放路径---》》"), Frame2, kRed);
    controls_.add(QStringLiteral("Label4"), -1, Label4, QRect(3720, 240, 1935, 255));
    Label3 = label(QStringLiteral("2、请您选择批量压缩图片后新存放的文件夹"), Frame2);
    controls_.add(QStringLiteral("Label3"), -1, Label3, QRect(5760, 240, 4695, 255));
    Label11 = label(QStringLiteral("3、请您确定新图片的宽度和高度及质量比例，如不对，请您打开图片后，重新调整！"), Frame2);
    controls_.add(QStringLiteral("Label11"), -1, Label11, QRect(120, 600, 7215, 255));
    Label14 = label(QStringLiteral("压缩进度："), Frame2, kDarkBlue);
    Label14->setFont(designFont(QStringLiteral("黑体"), 10.5));
    controls_.add(QStringLiteral("Label14"), -1, Label14, QRect(6960, 600, 1065, 195));
    ProgressBar1 = new QProgressBar(Frame2);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    controls_.add(QStringLiteral("ProgressBar1"), -1, ProgressBar1, QRect(8040, 600, 2655, 255));

    Command3 = new XPButton(QStringLiteral("确  定"), Frame2);
    controls_.add(QStringLiteral("Command3"), -1, Command3, QRect(1680, 1080, 1215, 375));
    XPButton2 = new XPButton(QStringLiteral("取  消"), Frame2);
    controls_.add(QStringLiteral("XPButton2"), -1, XPButton2, QRect(3360, 1080, 1215, 375));
    XPFrame3 = new XPFrame(QString(), Frame2);
    controls_.add(QStringLiteral("XPFrame3"), -1, XPFrame3, QRect(5640, 1080, 4815, 855));

    Label9 = label(QStringLiteral("新图片的宽度："), XPFrame3);
    controls_.add(QStringLiteral("Label9"), -1, Label9, QRect(120, 120, 1335, 255));
    Text_Nw = textBox(QString(), XPFrame3);
    controls_.add(QStringLiteral("Text_Nw"), -1, Text_Nw, QRect(1440, 120, 1095, 270));
    Label10 = label(QStringLiteral("新图片的高度："), XPFrame3);
    controls_.add(QStringLiteral("Label10"), -1, Label10, QRect(120, 480, 1335, 255));
    Text_Nh = textBox(QString(), XPFrame3);
    controls_.add(QStringLiteral("Text_Nh"), -1, Text_Nh, QRect(1440, 480, 1095, 270));
    for (QLineEdit* t : {Text_Nw, Text_Nh}) {
        t->setReadOnly(true);  // always the numbers the toolbar wrote
        setTextColor(t, kRed);
    }
    Label1[2] = label(QStringLiteral("新图片质量比例："), XPFrame3);
    controls_.add(QStringLiteral("Label1"), 2, Label1[2], QRect(2640, 360, 1440, 180));
    LabQuality[3] = valueLabel(QString(), XPFrame3);
    controls_.add(QStringLiteral("LabQuality"), 3, LabQuality[3], QRect(4200, 360, 450, 240));

    buildBatchLists();
}

void frm_Main::buildBatchLists() {
    const QString pictures = withTodaysPictureNames(QStringLiteral("*.bmp;*.jpg;*.gif"));
    Label15 = label(QStringLiteral("原图片的路径："), Frame2);
    controls_.add(QStringLiteral("Label15"), -1, Label15, QRect(120, 1680, 1335, 255));
    Drive1 = new DriveList(Frame2);
    controls_.add(QStringLiteral("Drive1"), -1, Drive1, QRect(1440, 1680, 1575, 300));
    // The file lists take width from the folder lists, whose names are
    // short and indented: a file's name shows whole more often.
    Dir1 = new DirList(Frame2);
    controls_.add(QStringLiteral("Dir1"), -1, Dir1, QRect(120, 2040, 2415, 3030));
    File1 = new FileList(Frame2);
    File1->setPattern(pictures);
    controls_.add(QStringLiteral("File1"), -1, File1, QRect(2640, 2040, 2175, 2970));

    Label12 = label(QStringLiteral("--->>>"), Frame2, kRed);
    controls_.add(QStringLiteral("Label12"), -1, Label12, QRect(4920, 3000, 615, 255));
    Label13 = label(QStringLiteral("--->>>"), Frame2, kRed);
    controls_.add(QStringLiteral("Label13"), -1, Label13, QRect(4920, 3360, 615, 255));

    Label16 = label(QStringLiteral("新图片存放路径："), Frame2);
    controls_.add(QStringLiteral("Label16"), -1, Label16, QRect(5640, 2160, 1455, 255));
    Drive2 = new DriveList(Frame2);
    controls_.add(QStringLiteral("Drive2"), -1, Drive2, QRect(7080, 2160, 1575, 300));
    Dir2 = new DirList(Frame2);
    controls_.add(QStringLiteral("Dir2"), -1, Dir2, QRect(5640, 2520, 2415, 2610));
    File2 = new FileList(Frame2);
    File2->setPattern(pictures);
    controls_.add(QStringLiteral("File2"), -1, File2, QRect(8160, 2520, 2175, 2610));

    // Both sides start on the process's current folder, as the lists do.
    Drive1->setDrive(Dir1->path());
    Drive2->setDrive(Dir2->path());
    File2->setPath(Dir2->path());
}

void frm_Main::buildHiddenControls() {
    // The steps behind the toolbar, as buttons that are never shown.
    cmdLoadPic = new QPushButton(this);
    cmdLoadPic->setToolTip(QStringLiteral("Load picture "));
    controls_.add(QStringLiteral("cmdLoadPic"), -1, cmdLoadPic, QRect(13560, 60, 375, 375));
    cmdSave_Show = new QPushButton(this);
    cmdSave_Show->setToolTip(QStringLiteral("Show jpeg "));
    controls_.add(QStringLiteral("cmdSave_Show"), -1, cmdSave_Show, QRect(13980, 60, 375, 375));
    cmdSave = new QPushButton(this);
    cmdSave->setToolTip(QStringLiteral("Save jpeg "));
    controls_.add(QStringLiteral("cmdSave"), -1, cmdSave, QRect(14400, 60, 375, 375));
    cmdSave_Show->setEnabled(false);
    cmdSave->setEnabled(false);

    Label1[1] = label(QStringLiteral("质量:"), this);
    controls_.add(QStringLiteral("Label1"), 1, Label1[1], QRect(10200, 120, 555, 255));
    HSQuality[1] = hBar(1, 100, 10, this);
    controls_.add(QStringLiteral("HSQuality"), 1, HSQuality[1], QRect(10800, 120, 1935, 255));
    LabQuality[1] = valueLabel(QStringLiteral("100"), this);
    controls_.add(QStringLiteral("LabQuality"), 1, LabQuality[1], QRect(12840, 120, 450, 240));

    // Selection: the mask boxes, the tool buttons and the outlines over PIC(0).
    picBack = new PictureBox(this);
    picBack->setBackColor(Qt::black);
    controls_.add(QStringLiteral("picBack"), -1, picBack, QRect(360, 2280, 930, 795));
    picSelect = new PictureBox(this);
    picSelect->setBackColor(Qt::black);
    controls_.add(QStringLiteral("picSelect"), -1, picSelect, QRect(360, 2280, 930, 795));
    for (PictureBox* box : {picBack, picSelect}) {
        box->Move(box->x(), box->y(), box->width(), box->height());
        box->Cls();
    }
    const QString tips[5] = {QStringLiteral("Select rectangle "),
                             QStringLiteral("Select rounded rectangle "),
                             QStringLiteral("Select oval "), QStringLiteral("Select lasso "),
                             QStringLiteral("Deselect ")};
    for (int i = 0; i < 5; ++i) {
        optSelect[i] = new QToolButton(this);
        optSelect[i]->setCheckable(true);
        optSelect[i]->setToolTip(tips[i]);
        controls_.add(QStringLiteral("optSelect"), i, optSelect[i], QRect(14880, 660, 270, 270));
    }
    SR = new ShapeControl(ShapeControl::Kind::Rectangle, PIC[0]);
    controls_.addUnplaced(QStringLiteral("SR"), -1, SR);
    SRR = new ShapeControl(ShapeControl::Kind::RoundedRectangle, PIC[0]);
    controls_.addUnplaced(QStringLiteral("SRR"), -1, SRR);
    SO = new ShapeControl(ShapeControl::Kind::Oval, PIC[0]);
    controls_.addUnplaced(QStringLiteral("SO"), -1, SO);
    SL = new LassoLines(PIC[0]);
    controls_.addUnplaced(QStringLiteral("SL"), 0, SL);
    new OutlineMirror({SR, SRR, SO}, SL, PIC[1]);

    for (QWidget* w : std::initializer_list<QWidget*>{
             cmdLoadPic, cmdSave_Show, cmdSave, Label1[1], HSQuality[1], LabQuality[1],
             optSelect[0], optSelect[1], optSelect[2], optSelect[3], optSelect[4]})
        w->hide();
}

void frm_Main::buildMenus() {
    mnuFile = new QMenu(QStringLiteral("&FILE"), this);
    mnuFile->setEnabled(false);
    mnuFileOPS[0] = mnuFile->addAction(QStringLiteral("&Load picture"));
    mnuFileOPS[1] = mnuFile->addAction(QStringLiteral("&Show jpeg"));
    mnuFileOPS[2] = mnuFile->addSeparator();
    mnuFileOPS[3] = mnuFile->addAction(QStringLiteral("Save &As jpeg"));
    mnuFileOPS[4] = mnuFile->addSeparator();
    mnuFileOPS[5] = mnuFile->addAction(QStringLiteral("&Exit"));
    controls_.addUnplaced(QStringLiteral("mnuFile"), -1, mnuFile);

    mnuSelect = new QMenu(QStringLiteral("&SELECT"), this);
    mnuSelectOPS[0] = mnuSelect->addAction(QStringLiteral("&Rectangle"));
    mnuSelectOPS[1] = mnuSelect->addAction(QStringLiteral("Ro&unded rectangle"));
    mnuSelectOPS[2] = mnuSelect->addAction(QStringLiteral("&Oval"));
    mnuSelectOPS[3] = mnuSelect->addAction(QStringLiteral("&Lasso"));
    mnuSelectOPS[4] = mnuSelect->addSeparator();
    mnuSelectOPS[5] = mnuSelect->addAction(QStringLiteral("&Deselect"));
    for (QAction* a : mnuSelectOPS)
        if (!a->isSeparator()) a->setCheckable(true);
    controls_.addUnplaced(QStringLiteral("mnuSelect"), -1, mnuSelect);
}

void frm_Main::connectHandlers() {
    for (int i = 0; i < 3; ++i)
        connect(HSQuality[i], &QScrollBar::valueChanged, this, [this, i] { HSQuality_Change(i); });
    connect(XPRadioButton1, &XPRadioButton::Click, this, [this] { ReloadPicture(); });
    connect(XPRadioButton2, &XPRadioButton::Click, this, [this] { ReloadPicture(); });
    onLostFocus(Text_w, [this] { Text_LostFocus(Text_w); });
    onLostFocus(Text_h, [this] { Text_LostFocus(Text_h); });
    connect(XPButton2, &XPButton::Click, this, [this] { XPButton2_Click(); });
    // Esc anywhere in the window acts as the panel's "取  消" while it is open.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (Frame2->isVisible()) XPButton2_Click();
    });
    connect(Drive1, &DriveList::Change, this, [this] { Drive1_Change(); });
    connect(Dir1, &DirList::Change, this, [this] { Dir1_Change(); });
    connect(Drive2, &DriveList::Change, this, [this] { Drive2_Change(); });
    connect(Dir2, &DirList::Change, this, [this] { Dir2_Change(); });
    connect(File1, &FileList::Click, this, [this] { File1_Click(); });
    connect(Command3, &XPButton::Click, this, [this] { Command3_Click(); });
    connect(cmdLoadPic, &QPushButton::clicked, this, [this] { OpenPicture(); });
    connect(cmdSave_Show, &QPushButton::clicked, this, [this] { ShowPreview(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { SaveNewPicture(); });
    connect(mnuFileOPS[0], &QAction::triggered, this, [this] { OpenPicture(); });
    connect(mnuFileOPS[1], &QAction::triggered, this, [this] { ShowPreview(); });
    connect(mnuFileOPS[3], &QAction::triggered, this, [this] { SaveNewPicture(); });
    connect(mnuFileOPS[5], &QAction::triggered, this, &QWidget::close);
}

void frm_Main::Form_Load() {
    Frame2->hide();
    state.ScaleDivisor = 5;
    state.ProgramFolder = withTrailingSeparator(QCoreApplication::applicationDirPath());
    state.BatchSourceDir = batchStartFolder();
    // Until a folder is remembered the dialogs start where the user's
    // pictures are, never in the program's own folder.
    state.LastFolder = batchStartFolder();
    // The source lists show the folder the run reads from.
    moveBatchLists(Drive1, Dir1, state.BatchSourceDir);

    picC[1]->Move(picC[1]->Left(), picC[0]->Top(), picC[0]->Width(), picC[0]->Height());
    PIC[0]->Move(0, 0);
    PIC[1]->Move(0, 0);

    for (QScrollBar* bar : {HS[0], VS[0], HS[1], VS[1]}) bar->setFocusPolicy(Qt::NoFocus);
    SetupScrollPane(picC[0], PIC[0], HS[0], VS[0]);
    SetupScrollPane(picC[1], PIC[1], HS[1], VS[1]);

    mnuFileOPS[1]->setEnabled(false);
    mnuFileOPS[3]->setEnabled(false);
    mnuSelectOPS[5]->setChecked(true);
    mnuSelect->setEnabled(false);
    for (QToolButton* b : optSelect) b->setEnabled(false);

    state.SelectionOn = false;
    SL->hideAll();
    for (QWidget* w : std::initializer_list<QWidget*>{SR, SRR, SO, picBack, picSelect}) w->hide();
    state.LassoLineCount = 1;

    state.Quality = 50;
    HSQuality[0]->setValue(state.Quality);
    state.SelectionQuality = 100;
    HSQuality[1]->setValue(state.SelectionQuality);

    layout.DesignFontSize = LabInfo[0]->font().pointSizeF();
    setLabInfo(0, QStringLiteral("原图片大小：=   WxH = "));
    setLabInfo(1, QStringLiteral("新图片大小：=   WxH = "));

    recordDesignLayout(layout, controls_, layoutOuterSize(*this));
}

void frm_Main::setLabInfo(int index, const QString& caption) {
    LabInfo[index]->setText(caption);
    LabInfo[index]->adjustSize();
}

void frm_Main::HSQuality_Change(int index) {
    const int value = HSQuality[index]->value();
    LabQuality[index]->setText(percent(value));
    switch (index) {
    case 0:
        state.Quality = value;
        ShowPreview();
        break;
    case 1: state.SelectionQuality = value; break;
    case 2:
        state.ScaleDivisor = static_cast<std::int16_t>(value);
        ReloadPicture();
        break;
    }
}

void frm_Main::gojulanhu_ButtonClick(const QString& key) {
    switch (toolbarActionForKey(key)) {
    case ToolbarAction::OpenPicture: OpenPicture(); break;
    case ToolbarAction::BatchPanel: ShowBatchPanel(); break;
    case ToolbarAction::SavePicture: SaveNewPicture(); break;
    case ToolbarAction::Conversion: showModal(ModalWindow::Conversion); break;
    case ToolbarAction::Announcements: showModal(ModalWindow::Announcements); break;
    case ToolbarAction::Help: showModal(ModalWindow::Help); break;
    case ToolbarAction::Exit: close(); break;
    case ToolbarAction::None: break;
    }
}

void frm_Main::ShowBatchPanel() {
    const bool emptyPicture =
        prepareBatchTargets(state, PIC[0]->Width(), PIC[0]->Height(), HSQuality[0]->value());
    Text_Nw->setText(QString::number(state.NewWidth));
    Text_Nh->setText(QString::number(state.NewHeight));
    LabQuality[3]->setText(percent(state.Quality));
    if (emptyPicture)
        showMessage(this,
                    QStringLiteral("新图片的宽度和高度较小,请您打开图片后，重新调整新图片的宽度和高度"),
                    QStringLiteral("操作报告"));
    Frame2->show();
    Frame2->raise();
}

}  // namespace velmoran
