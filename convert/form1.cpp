#include "convert/form1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <optional>

#include "convert/banded_rows.h"
#include "convert/conversion_state.h"
#include "convert/picture_writer.h"
#include "convert/stretch_render.h"
#include "convert/tool_icons.h"
#include "convert/zoom_geometry.h"
#include "convert/zoomed_picture.h"
#include "platform/disk_paths.h"
#include "platform/folder_lists.h"
#include "platform/fonts.h"
#include "platform/picture_box.h"
#include "imaging/picture_formats.h"
#include "imaging/picture_loader.h"
#include "platform/twips.h"
#include "platform/ui_seam.h"
#include "platform/xp_widgets.h"

namespace velmoran {

using namespace convert;

namespace {

const QString kTitle = QStringLiteral("图像格式转换");
const QString kSavedText = QStringLiteral("成功保存");  // the status line after a write, before the name

// The progress bar is drawn again (letting events run) only when it has
// grown by at least one per cent and this long after its last drawing.
constexpr qint64 kProgressIntervalMs = 30;

QRect twips(int left, int top, int width, int height) { return QRect(left, top, width, height); }

void setBackground(QWidget* w, std::uint32_t bgr) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colorFromBgr(bgr));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// Records a picture box and places it at its designed rectangle, keeping the
// fractional pixels the box computes with.
PictureBox* placeBox(ControlTable& table, const char* name, PictureBox* box, QRect t) {
    table.add(QString::fromUtf8(name), -1, box, t);
    box->Move(twipsToPixels(t.x()), twipsToPixels(t.y()), twipsToPixels(t.width()), twipsToPixels(t.height()));
    return box;
}

void setTextColor(QWidget* w, std::uint32_t bgr) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colorFromBgr(bgr));
    w->setPalette(pal);
}

}  // namespace

// --- Construction (the window's load) -----------------------------------------

Form1::Form1(QWidget* parent, const QString& mainPicture) : QDialog(parent), state_(conversionState()) {
    setWindowTitle(kTitle);
    setWindowIcon(QIcon(drawToolIcon(ToolIcon::Crop, QSize(32, 32))));
    setFont(designFont(QStringLiteral("宋体"), 9));
    setFixedSize(twipsRectToPixels(0, 0, 10845, 8610).size());
    setBackground(this, 0xFFC0C0);

    buildWorkingArea();
    buildFormatFrame();
    buildButtonBar();
    buildFileFrame();
    buildTools();
    connectHandlers();

    state_.CurrentFolder = startFolder(mainPicture);
    SaveMode = CropMode = Dragging = ZoomMode = false;
    Label1->setText(QStringLiteral("请打开图片文件"));
    Picture4->hide();
    positionLists(state_.CurrentFolder);
    showPreviewOfSource();
    takePictureDrops();
}

Form1::~Form1() {
    UnhookMouseWheel();
    keepFolder();
}

void Form1::buildWorkingArea() {
    Picture3 = placeBox(controls_, "Picture3", new PictureBox(this), twips(120, 120, 10695, 6765));
    Picture3->setBackColor(colorFromBgr(0xE0E0E0));
    Picture3->setFont(designFont(QStringLiteral("宋体"), 9));
    Picture3->Cls();

    Picture1 = new ZoomedPicture(Picture3);
    controls_.add("Picture1", -1, Picture1, twips(0, 0, 4200, 3000));
    Picture1->Move(twipsToPixels(0), twipsToPixels(0), twipsToPixels(4200), twipsToPixels(3000));
    Picture1->setBackColor(colorFromBgr(0xE0E0E0));

    HScroll1 = new QScrollBar(Qt::Horizontal, Picture3);
    controls_.add("HScroll1", -1, HScroll1, twips(0, 6450, 10335, 255));
    VScroll1 = new QScrollBar(Qt::Vertical, Picture3);
    controls_.add("VScroll1", -1, VScroll1, twips(10380, 0, 255, 6735));
    for (QScrollBar* bar : {HScroll1, VScroll1}) {
        bar->setRange(0, 100);
        bar->setSingleStep(8);
        bar->setPageStep(64);
    }

    Picture4 = placeBox(controls_, "Picture4", new PictureBox(Picture3), twips(5400, 720, 4815, 4095));
    Picture4->setBackColor(colorFromBgr(0xE0E0E0));
    Picture4->Cls();
    auto* label2 = new QLabel(QStringLiteral("图像预览："), Picture4);
    controls_.add("Label2", -1, label2, twips(960, 0, 1695, 255));
    Picture5 = placeBox(controls_, "Picture5", new PictureBox(Picture4), twips(0, 0, 4740, 3780));
    Picture5->setBackColor(colorFromBgr(0xE0E0E0));
    Picture5->setStretchMode(StretchMode::Smooth);
    Picture5->Cls();
}

void Form1::buildFormatFrame() {
    Frame1 = new QGroupBox(QStringLiteral("格式选择"), Picture3);
    controls_.add("Frame1", -1, Frame1, twips(2640, 720, 4215, 3375));
    setBackground(Frame1, 0xC0E0FF);
    Frame1->hide();

    Combo1 = new QComboBox(Frame1);
    controls_.add("Combo1", -1, Combo1, twips(720, 600, 1215, 300));
    Combo1->addItems(formatNames());
    Combo2 = new QComboBox(Frame1);
    controls_.add("Combo2", -1, Combo2, twips(2160, 600, 1335, 300));

    Frame3 = new QGroupBox(Frame1);
    controls_.add("Frame3", -1, Frame3, twips(720, 1080, 2295, 375));
    Frame3->setFlat(true);
    Frame3->setStyleSheet(QStringLiteral("QGroupBox { border: none; margin: 0; padding: 0; }"));
    controls_.add("Label5", -1, new QLabel(QStringLiteral("品质："), Frame3), twips(240, 0, 615, 255));
    Combo3 = new QComboBox(Frame3);
    controls_.add("Combo3", -1, Combo3, twips(1080, 0, 735, 300));
    Combo3->setEditable(true);
    Combo3->setCompleter(nullptr);  // "10" stays 10: what is typed is not completed from the list
    Combo3->setInsertPolicy(QComboBox::NoInsert);
    Combo3->addItems({QStringLiteral("100"), QStringLiteral("85"), QStringLiteral("50"), QStringLiteral("25")});
    Combo3->setCurrentText(QStringLiteral("100"));
    controls_.add("Label6", -1, new QLabel(QStringLiteral(" %"), Frame3), twips(1920, 0, 255, 255));

    Option1[0] = new XPRadioButton(QStringLiteral("透明 （去掉白色背景）"), Frame1);
    controls_.add("Option1", 0, Option1[0], twips(720, 1680, 2295, 255));
    Option1[1] = new XPRadioButton(QStringLiteral("不透明 （保留白色背景）"), Frame1);
    controls_.add("Option1", 1, Option1[1], twips(720, 2040, 2535, 255));
    Option1[0]->setChecked(true);
    for (auto* option : Option1) option->hide();
    Frame3->hide();

    Command4 = new XPButton(QStringLiteral("确  定"), Frame1);
    controls_.add("Command4", -1, Command4, twips(720, 2640, 975, 375));
    XPButton3 = new XPButton(QStringLiteral("取  消"), Frame1);
    controls_.add("XPButton3", -1, XPButton3, twips(2520, 2640, 975, 375));
    controls_.add("Label3", -1, new QLabel(QStringLiteral("Label3"), Frame1), twips(2040, 1200, 135, 15));
}

void Form1::buildButtonBar() {
    XPFrame1 = new XPFrame(QString(), this);
    controls_.add("XPFrame1", -1, XPFrame1, twips(240, 6960, 5415, 1575));
    Command1 = new XPButton(QStringLiteral("打开文件"), XPFrame1);
    controls_.add("Command1", -1, Command1, twips(360, 360, 1215, 375));
    Command2 = new XPButton(QStringLiteral("保存文件"), XPFrame1);
    controls_.add("Command2", -1, Command2, twips(2160, 360, 1215, 375));
    XPButton1 = new XPButton(QStringLiteral("返  回"), XPFrame1);
    controls_.add("XPButton1", -1, XPButton1, twips(3960, 360, 1095, 375));

    // The progress box: the bar is drawn in the box's own fore colour.
    Picture2 = placeBox(controls_, "Picture2", new PictureBox(XPFrame1), twips(360, 960, 4170, 255));
    Picture2->setBorderStyle(BorderStyle::FixedSingle);
    Picture2->setForeColor(colorFromBgr(0xC00000));
    Picture2->setFillColor(colorFromBgr(0xC00000));
    Picture2->setDrawMode(DrawMode::CopyPen);
    Picture2->Cls();
    Label4 = new QLabel(QStringLiteral("%"), XPFrame1);
    controls_.add("Label4", -1, Label4, twips(4680, 960, 615, 255));
}

void Form1::buildFileFrame() {
    Frame2 = new QGroupBox(QStringLiteral("打开文件"), this);
    controls_.add("Frame2", -1, Frame2, twips(360, 720, 4935, 5055));
    setBackground(Frame2, 0xFFC0C0);
    Frame2->hide();

    Drive1 = new DriveList(Frame2);
    controls_.add("Drive1", -1, Drive1, twips(120, 360, 1575, 300));
    Dir1 = new DirList(Frame2);
    controls_.add("Dir1", -1, Dir1, twips(120, 720, 2415, 3030));
    File1 = new FileList(Frame2);
    controls_.add("File1", -1, File1, twips(2640, 720, 2175, 2610));
    File1->setPattern(withTodaysPictureNames(QStringLiteral("*.bmp;*.jpg;*.gif")));
    Text1 = new QLineEdit(Frame2);
    controls_.add("Text1", -1, Text1, twips(2640, 3480, 2175, 270));
    Command3 = new XPButton(QStringLiteral("确  定"), Frame2);
    controls_.add("Command3", -1, Command3, twips(960, 4200, 975, 375));
    XPButton2 = new XPButton(QStringLiteral("取  消"), Frame2);
    controls_.add("XPButton2", -1, XPButton2, twips(2880, 4200, 975, 375));
}

void Form1::buildTools() {
    struct Icon { int index; ToolIcon kind; const char* tip; QRect place; };
    // Each cancel icon lies under its tool's icon: hiding the tool reveals it.
    const Icon icons[] = {
        {0, ToolIcon::CropCancel, "取消剪切", twips(7440, 7080, 495, 495)},
        {1, ToolIcon::Crop, "剪切工具", twips(7440, 7080, 495, 495)},
        {2, ToolIcon::ZoomCancel, "取消缩放", twips(8400, 7080, 480, 480)},
        {4, ToolIcon::Zoom, "缩放工具", twips(8520, 7080, 480, 480)},
        {3, ToolIcon::Help, "帮助", twips(9240, 7080, 480, 480)},
    };
    for (const Icon& i : icons) {
        auto* image = new ImageButton(this);
        controls_.add("Image1", i.index, image, i.place);
        image->setPixmap(drawToolIcon(i.kind, image->size()));
        image->setAutoFillBackground(true);  // covers the cancel icon beneath
        image->setToolTip(QString::fromUtf8(i.tip));
        Image1[i.index] = image;
    }
    const struct { const char* name; const char* text; int left; } captions[] = {
        {"Label8", "剪切工具", 7320}, {"Label9", "缩放工具", 8280}, {"Label10", " 帮 助", 9120}};
    for (const auto& c : captions) {
        auto* label = new QLabel(QString::fromUtf8(c.text), this);
        controls_.add(c.name, -1, label, twips(c.left, 7560, 0, 0));
        setTextColor(label, 0xC00000);
        label->adjustSize();
    }
    // The status lines sit below the tools' captions, clear of them.
    auto* label7 = new QLabel(QStringLiteral("状态提示："), this);
    controls_.add("Label7", -1, label7, twips(5760, 7860, 975, 255));
    setTextColor(label7, 0x0000C0);
    Label11 = new QLabel(this);
    controls_.add("Label11", -1, Label11, twips(6735, 7860, 3960, 255));
    setTextColor(Label11, 0x0000C0);
    Label1 = new QLabel(this);
    controls_.add("Label1", -1, Label1, twips(5760, 8180, 4455, 375));
    setTextColor(Label1, 0x0000FF);
    Label1->setFont(designFont(QStringLiteral("宋体"), 10.5));
}

void Form1::connectHandlers() {
    connect(Command1, &XPButton::Click, this, &Form1::Command1_Click);
    connect(Command2, &XPButton::Click, this, &Form1::Command2_Click);
    connect(Command3, &XPButton::Click, this, &Form1::Command3_Click);
    connect(Command4, &XPButton::Click, this, &Form1::Command4_Click);
    connect(XPButton1, &XPButton::Click, this, &Form1::XPButton1_Click);
    connect(XPButton2, &XPButton::Click, this, &Form1::XPButton2_Click);
    connect(XPButton3, &XPButton::Click, this, &Form1::XPButton3_Click);
    for (XPButton* b : {Command1, Command2, Command3, Command4, XPButton1, XPButton2, XPButton3})
        b->setAutoDefault(false);  // Enter in the name box must not press a button
    connect(Combo1, &QComboBox::activated, this, &Form1::Combo1_Click);
    connect(Combo2, &QComboBox::activated, this, &Form1::Combo2_Click);
    connect(Text1, &QLineEdit::returnPressed, this, [this] {
        if (SaveMode && Frame2->isVisible()) Command3_Click();  // as the file frame's "确  定"
    });
    connect(File1, &FileList::Click, this, &Form1::File1_Click);
    connect(File1, &FileList::DblClick, this, &Form1::File1_DblClick);
    connect(Dir1, &DirList::Change, this, &Form1::Dir1_Change);
    connect(Drive1, &DriveList::Change, this, &Form1::Drive1_Change);
    connect(HScroll1, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);
    connect(VScroll1, &QScrollBar::valueChanged, this, &Form1::VScroll1_Change);
    connect(Picture3, &PictureBox::DblClick, this, &Form1::Picture3_DblClick);
    connect(Picture1, &ZoomedPicture::MouseDown, this,
            [this](int button, int, double x, double y) { Picture1_MouseDown(button, x, y); });
    connect(Picture1, &ZoomedPicture::MouseMove, this,
            [this](int, int, double x, double y) { Picture1_MouseMove(x, y); });
    connect(Picture1, &ZoomedPicture::MouseUp, this, [this] { Picture1_MouseUp(); });
    File1->installEventFilter(this);  // a file chosen with the keys is taken as a click takes it
    for (int i = 0; i < 5; ++i) connect(Image1[i], &ImageButton::Click, this, [this, i] { Image1_Click(i); });
}

// --- File frame -----------------------------------------------------------------

void Form1::positionLists(const QString& folder) {
    const QString target = isFolderPath(folder) ? folder : picturesFolder();
    Drive1->setDrive(target);
    Dir1->setPath(target);
    Dir1_Change();  // the same folder raises no change, yet File1 must list it
}

void Form1::Command1_Click() {
    Label1->clear();
    Picture1->Cls();
    pictureShown_ = false;
    positionLists(state_.CurrentFolder);
    Text1->clear();
    SaveMode = false;
    Frame2->setTitle(QStringLiteral("打开文件"));
    Frame2->show();
    Frame2->raise();
    Picture4->show();
    Picture4->raise();
}

void Form1::Drive1_Change() {
    const QString drive = Drive1->drive();
    if (!QFileInfo(drive).isDir() || !QFileInfo(drive).isReadable()) {
        const QSignalBlocker quiet(Drive1);
        Drive1->setDrive(Dir1->path());
        refuse(QStringLiteral("驱动器“%1”无法访问，请选择其他驱动器。").arg(drive));
        return;
    }
    Dir1->setPath(drive);
}

void Form1::Dir1_Change() {
    File1->setPath(Dir1->path());
    state_.CurrentFolder = withTrailingSlash(Dir1->path());
}

void Form1::File1_Click() {
    const QString name = File1->fileName();
    if (name.isEmpty()) return;
    if (SaveMode) {
        state_.SaveFileName = name;
        Text1->setText(shownName(name));
        return;
    }
    const QString previous = state_.OpenFileName;
    state_.OpenFileName = name;
    Text1->setText(shownName(name));
    if (!LoadPreview()) {
        // The picture state stays as it was, and so does the name that goes with it.
        state_.OpenFileName = previous;
        Text1->setText(shownName(previous));
    }
}

void Form1::File1_DblClick() {
    if (File1->fileName().isEmpty()) return;
    if (!SaveMode) {
        File1_Click();
        if (state_.OpenFileName != File1->fileName()) return;  // could not be opened
    } else {
        File1_Click();
    }
    Command3_Click();
}

void Form1::Command3_Click() {
    Frame2->hide();
    if (!SaveMode) {
        ScreenHourglass hourglass;  // the first drawing of a large photo
        Picture4->hide();
        resetTools();
        state_.ZoomPercent = 100;
        DrawZoomed(100);
        Command2->setEnabled(true);
        return;
    }
    saveFile();
}

void Form1::XPButton1_Click() { reject(); }

void Form1::XPButton2_Click() {
    Frame2->hide();
    Picture4->hide();
}

// --- Format frame ---------------------------------------------------------------

void Form1::Command2_Click() {
    if (!pictureShown_) {
        refuse(QStringLiteral("还没有打开图片，请先点击“打开文件”打开一张图片。"));
        return;
    }
    SaveMode = true;
    Frame1->show();
    Frame1->raise();
    Combo1->setCurrentText(QStringLiteral("bmp"));
    FillDepthList(QStringLiteral("bmp"));
    FormatIndex = Format::Bmp;
    DepthIndex = 0;
}

void Form1::FillDepthList(const QString& format) {
    Option1[0]->hide();
    Option1[1]->hide();
    Frame3->hide();
    Combo2->clear();
    const DepthList list = depthListFor(format);
    Combo2->addItems(list.entries);
    if (list.iconOptions) {
        Option1[0]->setChecked(true);
        Option1[0]->show();
        Option1[1]->show();
    }
    if (list.quality) Frame3->show();
    Combo2->setCurrentIndex(list.entries.isEmpty() ? -1 : 0);
    DepthIndex = 0;
}

void Form1::Combo1_Click() {
    IconCrop = 0;
    const QString text = Combo1->currentText();
    if (text == QLatin1String("ico") && !(Picture1->Width() == kIconSide && Picture1->Height() == kIconSide)) {
        Frame1->hide();
        IconCrop = -1;
        Image1_Click(4);
        Image1_Click(1);
    }
    FillDepthList(text);
    FormatIndex = formatFromText(text).value_or(Format::Bmp);
}

void Form1::Combo2_Click() { DepthIndex = std::max(0, Combo2->currentIndex()); }

void Form1::Command4_Click() {
    Frame1->hide();
    state_.SaveFileName = proposedSaveName(state_.OpenFileName, FormatIndex);
    Text1->setText(shownName(state_.SaveFileName));
    SaveMode = true;
    Frame2->setTitle(QStringLiteral("保存文件"));
    Picture4->hide();
    Frame2->show();
    Frame2->raise();
}

void Form1::XPButton3_Click() { Frame1->hide(); }

// --- Working area ---------------------------------------------------------------

bool Form1::LoadPreview() {
    ScreenHourglass hourglass;  // a large photo takes a second to read
    QString message;
    if (!loadSourcePicture(&message)) {
        showMessage(this, message, kTitle, MsgIcon::Warning);
        return false;
    }
    showPreviewOfSource();
    return true;
}

// The preview is drawn into the box's own image, so it survives repaints.
void Form1::showPreviewOfSource() {
    if (state_.SourcePicture.isNull()) return;
    const QSize size = previewSize(state_.SourceWidth, state_.SourceHeight);
    Picture5->Move(0, 0, size.width(), size.height());
    Picture5->Cls();
    const Stretch whole{state_.SourcePicture, QRectF(0, 0, state_.SourceWidth, state_.SourceHeight), size};
    Picture5->PaintPicture(renderStretch(whole, QRect(QPoint(0, 0), size)), 0, 0);
}

void Form1::DrawZoomed(int percent) {
    const ZoomLayout z = zoomLayout(state_.SourceWidth, state_.SourceHeight, percent);
    state_.ZoomWidth = z.zoomWidth;
    state_.ZoomHeight = z.zoomHeight;
    Picture1->Cls();
    {
        // The bars' values follow the layout; Picture1 is placed from it below.
        const QSignalBlocker h(HScroll1), v(VScroll1);
        HScroll1->setRange(0, std::max(0, z.hMax));
        HScroll1->setValue(z.hValue);
        VScroll1->setRange(0, std::max(0, z.vMax));
        VScroll1->setValue(z.vValue);
    }
    Picture1->Move(z.left, z.top, z.zoomWidth, z.zoomHeight);
    Picture1->lower();  // under the frames and scroll bars of the working area
    HScroll1->setEnabled(z.hEnabled);
    VScroll1->setEnabled(z.vEnabled);
    if (state_.SourcePicture.isNull()) return;
    // Only what the viewport shows is rendered, when it is painted.
    Picture1->showPicture(state_.SourcePicture, QRectF(0, 0, state_.SourceWidth, state_.SourceHeight));
    pictureShown_ = true;
    showSizeAndZoom();
}

// The opened picture's own size and the zoom it is drawn at.
void Form1::showSizeAndZoom() {
    if (state_.SourcePicture.isNull()) {
        Label11->clear();
        return;
    }
    Label11->setText(QStringLiteral("%1 × %2 像素，缩放 %3%")
                         .arg(state_.SourcePicture.width())
                         .arg(state_.SourcePicture.height())
                         .arg(state_.ZoomPercent));
}

// A newly opened picture starts without a crop under way, an armed crop
// tool or the last write's progress.
void Form1::resetTools() {
    clearProgress();
    Label1->clear();
    Dragging = false;
    band_ = CropBand();
    IconCrop = 0;
    if (CropMode) {
        CropMode = false;
        Image1[1]->show();
        Picture1->setMousePointer(MousePointer::Default);
    }
    HScroll1->setEnabled(true);
    VScroll1->setEnabled(true);
}

void Form1::HScroll1_Change() { Picture1->setLeft(-HScroll1->value()); }
void Form1::VScroll1_Change() { Picture1->setTop(-VScroll1->value()); }

// --- Tools ----------------------------------------------------------------------

QString Form1::helpText() {
    const QStringList lines{
        QString(49, QLatin1Char(' ')),
        QStringLiteral("本例程序可以把图像从一种格式转化成另一种格式，并自动进行压缩。"),
        QString(),
        QStringLiteral("使用方法："),
        QStringLiteral("    打开文件：打开原图片文件；"),
        QString(),
        QStringLiteral("    剪切工具：点击后配合鼠标拖运--->>>点击“保存文件”，当您剪切"),
        QString(),
        QStringLiteral("             一小块图片后--->>>再次点击“剪切工具”即可回到原图片显示；"),
        QString(),
        QStringLiteral("    缩放工具：点击后配合鼠标左键、右键 或滚轮使用；"),
        QString(),
        QStringLiteral("    双击此处内容--->>> 关闭帮助，返回图片显示。"),
    };
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void Form1::Image1_Click(int index) {
    if (writing_) return;
    switch (index) {
    case 4:  // zoom tool on
        Image1[4]->hide();
        ZoomMode = true;
        CropMode = false;
        Picture1->setMousePointer(MousePointer::Default);
        Image1[1]->show();
        applyZoom(state_.ZoomPercent);
        Label1->setText(QStringLiteral("缩放状态"));
        HookMouseWheel();
        break;
    case 2:  // zoom tool off; the factor and the drawing stay
        Image1[4]->show();
        ZoomMode = false;
        Label1->clear();
        UnhookMouseWheel();
        break;
    case 1:  // crop tool on
        Image1[1]->hide();
        if (ZoomMode) {
            ZoomMode = false;
            Image1[4]->show();
            UnhookMouseWheel();
        }
        CropMode = true;
        Picture1->setMousePointer(MousePointer::Cross);
        Label1->setText(IconCrop == -1 ? QStringLiteral("注：转化图标--->>> 需重新剪切图像！")
                                       : QStringLiteral("裁剪状态"));
        break;
    case 0:  // crop cancelled: the whole picture again
        Image1[1]->show();
        CropMode = false;
        Picture1->setMousePointer(MousePointer::Default);
        Label1->clear();
        applyZoom(state_.ZoomPercent);
        break;
    case 3:  // help
        Picture1->hide();
        Picture3->Print(helpText());
        break;
    default: break;
    }
}

void Form1::Picture3_DblClick() {
    Picture3->Cls();
    Picture1->show();
}

// Every zoom, a step or a factor kept from an earlier picture, is kept
// within 10..1000 % and drawn the same way.
void Form1::applyZoom(int percent) {
    if (!state_.SourcePicture.isNull()) state_.ZoomPercent = clampZoom(percent);
    DrawZoomed(state_.SourcePicture.isNull() ? percent : state_.ZoomPercent);
}

void Form1::Picture1_MouseDown(int button, double x, double y) {
    if (writing_) return;
    if (CropMode) {
        band_ = CropBand::start(QPointF(x, y), IconCrop == -1);
        Dragging = true;
    } else if (ZoomMode) {
        applyZoom(button == kLeftButton ? zoomIn(state_.ZoomPercent) : zoomOut(state_.ZoomPercent));
    }
}

// The band is drawn inverted over the picture; the previous one goes with it.
void Form1::drawBand(const CropBand& band) {
    Picture1->setBand(QRectF(QPointF(band.x1, band.y1), QPointF(band.x2, band.y2)));
}

void Form1::Picture1_MouseMove(double x, double y) {
    if (!Dragging) return;
    if (!band_.moveTo(QPointF(x, y), Picture1->Width(), Picture1->Height())) return;
    drawBand(band_);
}

void Form1::Picture1_MouseUp() {
    if (!Dragging) return;
    Picture1->setMousePointer(MousePointer::Default);
    CropMode = false;
    Dragging = false;
    HScroll1->setEnabled(false);
    VScroll1->setEnabled(false);
    Picture1->Cls();
    const bool icon = IconCrop == -1;
    const CropResult r = icon ? convert::iconCrop(band_, state_.ZoomPercent)
                              : plainCrop(band_, QPointF(Picture1->Left(), Picture1->Top()), state_.ZoomPercent);
    Picture1->Move(r.box.x(), r.box.y(), r.box.width(), r.box.height());
    if (!state_.SourcePicture.isNull() && state_.ZoomPercent > 0) Picture1->showPicture(state_.SourcePicture, r.source);
    if (icon) {
        Frame1->show();
        Frame1->raise();
        Picture1->raise();  // the icon shows inside the format frame, above its buttons
        FillDepthList(QStringLiteral("ico"));
    }
}

// --- The wheel ------------------------------------------------------------------

// The window's own wheel events are watched while the zoom tool is on; they
// go on to the controls as usual.
void Form1::HookMouseWheel() {
    if (wheelHooked_) return;
    if (!windowHandle()) create();
    if (QWindow* w = windowHandle()) w->installEventFilter(this);
    wheelHooked_ = true;
}

void Form1::UnhookMouseWheel() {
    if (!wheelHooked_) return;
    if (QWindow* w = windowHandle()) w->removeEventFilter(this);
    wheelHooked_ = false;
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == File1 && event->type() == QEvent::KeyPress && !keyChoosing_) return fileListKey(event);
    if (event->type() == QEvent::Wheel && watched == windowHandle()) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        WheelTurned(wheel->angleDelta().y(), wheel->position());
    }
    return QDialog::eventFilter(watched, event);
}

// The working picture itself must be under the pointer, not a frame, list or
// scroll bar lying over it; those take the wheel for themselves.
bool Form1::pictureUnder(QPointF pos) const { return childAt(pos.toPoint()) == Picture1; }

void Form1::WheelTurned(int delta, QPointF pos) {
    if (writing_ || delta == 0) return;
    if (!wheelOverPicture(pos.x(), pos.y(), state_.ZoomWidth, state_.ZoomHeight) || !pictureUnder(pos)) return;
    applyZoom(delta > 0 ? zoomOut(state_.ZoomPercent) : zoomIn(state_.ZoomPercent));
}

// Hands a key to File1 and, when it moved the choice (arrows, Home, End ...),
// takes the newly chosen file as a click does.
bool Form1::fileListKey(QEvent* event) {
    const QString before = File1->fileName();
    keyChoosing_ = true;
    QCoreApplication::sendEvent(File1, event);
    keyChoosing_ = false;
    if (!File1->fileName().isEmpty() && File1->fileName() != before) File1_Click();
    return true;
}

// --- Writing --------------------------------------------------------------------

void Form1::refuse(const QString& text) { showMessage(this, text, kTitle, MsgIcon::Warning); }

// Refuses, with a message, a save that cannot produce a sound file.
bool Form1::refuseSave() {
    if (!pictureShown_ || state_.SourcePicture.isNull()) {
        refuse(QStringLiteral("还没有打开图片，请先点击“打开文件”打开一张图片。"));
        return true;
    }
    if (Picture1->writtenSize().isEmpty()) {
        refuse(QStringLiteral("当前图像的宽度或高度为零（剪切时没有拖出区域），无法保存。"
                              "请点击“取消剪切”恢复图像后重新剪切。"));
        return true;
    }
    // The icon box is always 32 x 32; a click without a drag selects nothing to show in it.
    if (const QRectF shown = Picture1->stretch().from; !(shown.width() > 0 && shown.height() > 0)) {
        refuse(QStringLiteral("没有选中要做成图标的区域（剪切时没有拖出区域），无法保存。"
                              "请重新选择“ico”格式，在图像上拖出要做成图标的区域。"));
        return true;
    }
    if (FormatIndex == Format::Jpg && !parseQuality(Combo3->currentText())) {
        refuse(QStringLiteral("JPEG 品质必须是 %1 到 %2 之间的整数，请重新选择或输入。").arg(kMinQuality).arg(kMaxQuality));
        return true;
    }
    return false;
}

// The name box shows names readably; the name it stands for keeps every byte.
QString Form1::nameInBox() const {
    const QString text = Text1->text();
    return text == shownName(state_.SaveFileName) ? state_.SaveFileName : File1->nameShown(text);
}

void Form1::saveFile() {
    // A refusal below must not leave the last write's success showing.
    clearProgress();
    if (Label1->text().startsWith(kSavedText)) Label1->clear();
    const QString typed = nameInBox();
    if (typed.trimmed().isEmpty() || typed.contains(QLatin1Char('/'))) {
        Frame2->show();
        refuse(typed.trimmed().isEmpty() ? QStringLiteral("请输入要保存的文件名。")
                                         : QStringLiteral("文件名中不能含有“/”，请重新输入。"));
        return;
    }
    state_.SaveFileName = withExtension(typed, FormatIndex);
    if (refuseSave()) return;

    SaveRequest request;
    request.call = writerCall(FormatIndex, DepthIndex, parseQuality(Combo3->currentText()).value_or(0));
    request.transparent = Option1[0]->isChecked();
    // What the writer takes: the box's width and height truncated, refused
    // before any work when the format cannot hold it.
    const QSize size = Picture1->writtenSize();
    if (codecs::Result check = checkPicture(sizeOnlyRaster(size), request); !check) {
        refuse(failureText(check, request, shownName(state_.SaveFileName), size));
        return;
    }
    // The writer keeps its own reference to the source: events run while it writes.
    const Stretch shown = Picture1->stretch();
    const bool asLoaded = isIdentity(shown) && size == shown.source.size();

    const QString path = state_.CurrentFolder + state_.SaveFileName;
    if (pathExists(path) && !askReplace(path)) return;

    // The old file is replaced only once the new one is complete.
    emit writerStarting(request.call);
    setWriting(true);
    // At its own size the picture is written straight from the loaded pixels;
    // a zoomed or cropped one is rendered a band at a time as the writer
    // takes its rows, never whole.
    QElapsedTimer sinceDrawn;
    int drawn = -1;
    auto progress = [&](int percent) {
        const int p = std::min(percent, 99);  // 100 % once the file is in place
        if (p <= drawn || (drawn >= 0 && sinceDrawn.elapsed() < kProgressIntervalMs)) return;
        drawn = p;
        sinceDrawn.start();
        ShowProgress(p);
    };
    std::optional<BandedRows> bands;
    if (!asLoaded) bands.emplace(shown, progress);
    codecs::Result written;
    if (asLoaded)
        written = writePicture(rasterView(shown.source), request, path, progress);
    else if (!bands->ok())
        written = codecs::Result::failure(codecs::Status::OutOfMemory, "no memory for the picture");
    else
        written = writePicture(bands->raster(size), request, path, progress);
    setWriting(false);
    if (!written) {
        clearProgress();
        refuse(failureText(written, request, shownName(state_.SaveFileName), size));
        return;
    }
    ShowProgress(100);
    Label1->setText(kSavedText + shownName(state_.SaveFileName) + QStringLiteral("文件"));
    File1->refresh();
}

// The replace question; over the very file that was opened it says so.
bool Form1::askReplace(const QString& path) {
    const QString opened = QFileInfo(state_.SourcePath).canonicalFilePath();
    const bool original = !opened.isEmpty() && QFileInfo(path).canonicalFilePath() == opened;
    const QString question =
        original ? QStringLiteral("“%1”就是打开的原图片文件。替换后原图片本身将被新文件取代，不能恢复。是否替换？")
                       .arg(shownName(state_.SaveFileName))
                 : QStringLiteral("文件已存在，是否替换？");
    return showMessage(this, question, kTitle, MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::Yes;
}

void Form1::clearProgress() {
    Picture2->Cls();
    Label4->setText(QStringLiteral("%"));
}

void Form1::ShowProgress(int percent) {
    const int p = std::clamp(percent, 0, 100);
    // The box's full width stands for 100 %; the bar is 13 of 15 units high.
    const double width = Picture2->ScaleWidth() * p / 100.0;
    const double height = Picture2->ScaleHeight() * 13.0 / 15.0;
    if (width >= 1) Picture2->Line(0, 0, width - 1, height - 1, std::nullopt, LineShape::FilledBox);
    Label4->setText(QString::number(p) + QStringLiteral("   %"));
    emit progressShown(p);
    QCoreApplication::processEvents();
}

void Form1::setWriting(bool on) {
    writing_ = on;
    for (XPButton* b : {Command1, Command2, Command3, Command4, XPButton1, XPButton2, XPButton3}) b->setEnabled(!on);
    for (ImageButton* image : Image1) image->setEnabled(!on);
}

void Form1::closeEvent(QCloseEvent* event) {
    if (writing_) {
        event->ignore();  // the file being written must not lose its window
        return;
    }
    UnhookMouseWheel();
    QDialog::closeEvent(event);
}

// Esc does not close the window: only "返  回" or the close box do, so a
// stray key loses no zoom or crop.
void Form1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Form1::reject() {
    if (writing_) return;
    UnhookMouseWheel();
    QDialog::reject();
}

}  // namespace velmoran
