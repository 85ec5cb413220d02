#pragma once
// The conversion window: open a BMP, JPEG or GIF picture through the file
// frame, zoom and crop it, pick a format and depth, confirm the name, and the
// picture as shown is written by the program's own writers with a progress bar.
//
// The handlers are public so that tests drive the window as the user does;
// the picture state lives in conversionState() and outlasts the window.

#include <QDialog>

#include "convert/crop_geometry.h"
#include "convert/save_target.h"
#include "platform/control_table.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollBar;

namespace velmoran {

class DirList;
class DriveList;
class FileList;
class PictureBox;
class XPButton;
class XPFrame;
class XPRadioButton;

namespace convert {
class ImageButton;
class ZoomedPicture;
struct ConversionState;
}

class Form1 : public QDialog {
    Q_OBJECT
public:
    // `mainPicture`, the main window's picture, is where the lists start.
    explicit Form1(QWidget* parent = nullptr, const QString& mainPicture = QString());
    ~Form1() override;

    const ControlTable& controls() const { return controls_; }

    // --- Workflow -----------------------------------------------------------
    void Command1_Click();  // "打开文件": the file frame in open mode
    void Command2_Click();  // "保存文件": the format frame
    void Command3_Click();  // "确  定" of the file frame: open or write
    void Command4_Click();  // "确  定" of the format frame: the save frame
    void XPButton1_Click(); // "返  回": close
    void XPButton2_Click(); // "取  消" of the file frame
    void XPButton3_Click(); // "取  消" of the format frame
    void Combo1_Click();    // a format picked
    void Combo2_Click();    // a depth picked
    void File1_Click();
    void File1_DblClick();
    void Dir1_Change();
    void Drive1_Change();
    void Picture3_DblClick();  // closes the help text
    void FillDepthList(const QString& format);
    // A picture dropped on the window (its file list's kinds only).
    void OpenDroppedPicture(const QString& path);

    // --- Working area ---------------------------------------------------------
    // Loads the chosen file as the source picture and previews it; false
    // (after a message naming the file) when it cannot be read.
    bool LoadPreview();
    void DrawZoomed(int percent);
    void HScroll1_Change();
    void VScroll1_Change();

    // --- Tools ----------------------------------------------------------------
    void Image1_Click(int index);  // 0 cancel crop, 1 crop, 2 cancel zoom, 3 help, 4 zoom
    void Picture1_MouseDown(int button, double x, double y);
    void Picture1_MouseMove(double x, double y);
    void Picture1_MouseUp();
    // A wheel turn at `pos` in the window's client area; delta > 0 is away from the user.
    void WheelTurned(int delta, QPointF pos);
    bool wheelHooked() const { return wheelHooked_; }

    // --- Writing ----------------------------------------------------------------
    // Draws the writers' progress bar and lets pending events run.
    void ShowProgress(int percent);
    bool writing() const { return writing_; }

    // Window state, for tests.
    bool saveMode() const { return SaveMode; }
    bool cropMode() const { return CropMode; }
    bool zoomMode() const { return ZoomMode; }
    int formatIndex() const { return static_cast<int>(FormatIndex); }
    int depthIndex() const { return DepthIndex; }
    int iconCrop() const { return IconCrop; }

    // The help text printed on the working area.
    static QString helpText();

signals:
    // Raised just before a writer starts, with the writer chosen (tests).
    void writerStarting(const convert::WriterCall& call);
    // Raised each time the progress bar is drawn (tests).
    void progressShown(int percent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void buildButtonBar();
    void buildFileFrame();
    void buildWorkingArea();
    void buildFormatFrame();
    void buildTools();
    void connectHandlers();
    void positionLists(const QString& folder);
    void showPreviewOfSource();
    void HookMouseWheel();
    void UnhookMouseWheel();
    void drawBand(const convert::CropBand& band);
    void saveFile();
    QString nameInBox() const;
    bool refuseSave();
    void setWriting(bool on);
    void applyZoom(int percent);
    bool pictureUnder(QPointF pos) const;
    bool fileListKey(QEvent* event);
    bool askReplace(const QString& path);
    void clearProgress();
    void resetTools();
    void showSizeAndZoom();
    void refuse(const QString& text);
    void takePictureDrops();
    static QString startFolder(const QString& mainPicture);
    void keepFolder();

    convert::ConversionState& state_;
    ControlTable controls_;

    convert::ZoomedPicture* Picture1 = nullptr;
    PictureBox* Picture2 = nullptr;
    PictureBox* Picture3 = nullptr;
    PictureBox* Picture4 = nullptr;
    PictureBox* Picture5 = nullptr;
    QScrollBar* HScroll1 = nullptr;
    QScrollBar* VScroll1 = nullptr;
    XPFrame* XPFrame1 = nullptr;
    XPButton* Command1 = nullptr;
    XPButton* Command2 = nullptr;
    XPButton* Command3 = nullptr;
    XPButton* Command4 = nullptr;
    XPButton* XPButton1 = nullptr;
    XPButton* XPButton2 = nullptr;
    XPButton* XPButton3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label11 = nullptr;  // the picture's size and zoom
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    DriveList* Drive1 = nullptr;
    DirList* Dir1 = nullptr;
    FileList* File1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QComboBox* Combo3 = nullptr;
    XPRadioButton* Option1[2] = {};
    convert::ImageButton* Image1[5] = {};

    // Window state, reset with every window.
    bool SaveMode = false;
    convert::Format FormatIndex = convert::Format::Bmp;
    int DepthIndex = 0;
    int IconCrop = 0;
    bool CropMode = false;
    bool ZoomMode = false;
    bool Dragging = false;
    convert::CropBand band_;
    bool wheelHooked_ = false;
    bool writing_ = false;
    bool keyChoosing_ = false;  // a key press is being handed to File1
    bool pictureShown_ = false;  // Picture1 holds a drawing of an opened picture
};

}  // namespace velmoran
