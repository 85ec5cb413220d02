#pragma once
// The main window: the toolbar that leads to every function, the settings and
// information frames, the two scrolling picture panes and the hidden batch
// panel. Its state lives in plain structs (main_state.h) so the logic can be
// driven without a display.

#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "app/main_state.h"
#include "app/modal_windows.h"
#include "app/selection.h"
#include "platform/control_table.h"

class QAction;
class QFrame;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QToolBar;
class QToolButton;

namespace velmoran {

class CompressionEngine;
class PreviewScorer;
class DirList;
class DriveList;
class FileList;
class LassoLines;
class LinkedPanes;
class PictureBox;
class ShapeControl;
class XPButton;
class XPFrame;
class XPRadioButton;

class frm_Main : public QWidget {
    Q_OBJECT
public:
    explicit frm_Main(QWidget* parent = nullptr);
    ~frm_Main() override;

    // Picture compression steps; the hidden buttons' clicks and the toolbar
    // call them.
    virtual void OpenPicture();
    virtual void ReloadPicture();
    virtual void ShowPreview();
    virtual void SaveNewPicture();
    // The common steps of OpenPicture for `path`, without the dialog (a file
    // named on the command line or dropped on the window).
    void OpenPictureFile(const QString& path);
    // The new picture the encoders of formats other than JPEG take: with its
    // transparency when it was kept for the output format, else the left
    // pane's pixels.
    const QImage& encoderPicture() const;

    // A toolbar button's click, dispatched on its key; other keys do nothing.
    void gojulanhu_ButtonClick(const QString& key);
    // "连压多图": fills and shows the batch panel.
    void ShowBatchPanel();
    // A folder dropped on the window: the batch panel opens with its source
    // lists moved to `folder`.
    void OpenBatchFolder(const QString& folder);

    // The batch panel's handlers.
    void Drive1_Change();
    void Dir1_Change();
    void Drive2_Change();
    void Dir2_Change();
    void File1_Click();
    void Command3_Click();  // "确  定": runs the batch
    // "取  消" and Esc: a running batch stops after the pictures in flight;
    // otherwise the panel closes.
    void XPButton2_Click();
    bool batchRunning() const { return batchRunning_; }
    // Moves the source (Drive1, Dir1) or destination (Drive2, Dir2) lists to
    // `folder`; the folder list's Change runs even when it shows it already.
    void moveBatchLists(DriveList* drive, DirList* dir, const QString& folder);
    // A change of the quality, selection quality or scale bar (index 0, 1, 2).
    void HSQuality_Change(int index);
    // Caption of an information label, which sizes itself to its text.
    void setLabInfo(int index, const QString& caption);
    // LostFocus of Text_w or Text_h: a text that is not a number is reported
    // and the focus goes back into the box.
    void Text_LostFocus(QLineEdit* box);

    // Shows another window modally; replaced in tests.
    std::function<void(ModalWindow)> showModal;

    // Selection: the menu items (0..3 tools, 5 Deselect), the option buttons'
    // MouseUp, and the mouse events shared by both picture boxes (pixels of
    // the box; button bits as the boxes report them).
    void mnuSelectOPS_Click(int index);
    void optSelect_MouseUp(int index);
    void PIC_MouseDown(int button, int shift, double x, double y);
    void PIC_MouseMove(int buttons, int shift, double x, double y);
    void PIC_MouseUp(int button, int shift, double x, double y);
    // The panes' context menu is offered: a picture is open and no tool waits
    // for its first drag.
    bool selectionMenuAllowed() const;
    // "选区质量...": asks for the selected area's quality and sets it through
    // HSQuality(1).
    void askForSelectionQuality();
    // Asks for a quality 1..100 starting at `current`; nothing when cancelled.
    // Replaced in tests.
    std::function<std::optional<int>(int current)> askSelectionQuality;
    // "按文件大小...": asks for the largest file size in KB and moves
    // HSQuality(0) to the highest quality whose file fits, or says what
    // quality 1 gives when even that is too large.
    void askForFileSize();
    QMenu* qualityMenu = nullptr;  // the context menu of HSQuality(0) and LabQuality(0)
    QAction* mnuQualityForSize = nullptr;
    double lastFileSizeKb = 0;     // the size asked last, offered again
    // "按画质...": asks for a score 0..100 and moves HSQuality(0) to the
    // lowest quality whose file scores at least that, or says what quality
    // 100 scores when even that falls short.
    void askForScore();
    QAction* mnuQualityForScore = nullptr;
    QAction* mnuFastEncoding = nullptr;  // "快速编码": checked, JPEG without trellis quantisation
    double lastScoreAsked = 80;     // the score asked last, offered again
    // "画质评分：87" right of LabInfo(1) once the preview's score is known.
    QLabel* LabScore = nullptr;
    PreviewScorer* previewScorer = nullptr;
    std::optional<double> previewScore;  // the shown preview's score, once known
    // Starts scoring the preview just shown (or drops the score when none was).
    void scorePreview(bool previewed);
    SelectionContext selectionContext();

    // Resize of the window, also run by a change of its state: ends the
    // selection, then sets the window back to its designed size or lays the
    // controls out in proportion to its growth.
    void Form_Resize();

    MainState state;
    CompressionEngine* compression = nullptr;  // made at the first picture; owned as a child
    SelectionState selection;
    LayoutState layout;
    const ControlTable& controls() const { return controls_; }

    // Controls, under their designed names.
    QToolBar* gojulanhu = nullptr;
    XPFrame* XPFrame1 = nullptr;
    XPRadioButton* XPRadioButton1 = nullptr;
    XPRadioButton* XPRadioButton2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* Text_w = nullptr;
    QLineEdit* Text_h = nullptr;
    std::array<QScrollBar*, 3> HSQuality{};
    std::array<QLabel*, 4> LabQuality{};
    // "输出格式：" and its choice beside the quality bar (JPEG, WebP, AVIF, JPEG XL, PNG).
    QLabel* LabFormat = nullptr;
    QComboBox* cboFormat = nullptr;
    // A change of the output format: the preview is made again in that format.
    void OutputFormat_Change();
    XPFrame* XPFrame2 = nullptr;
    std::array<QLabel*, 2> LabInfo{};
    std::array<QLabel*, 3> Label1{};
    std::array<PictureBox*, 2> picC{};
    std::array<PictureBox*, 2> PIC{};
    std::array<QScrollBar*, 2> HS{};
    std::array<QScrollBar*, 2> VS{};
    QFrame* Frame2 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label14 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    XPButton* Command3 = nullptr;
    XPButton* XPButton2 = nullptr;
    XPFrame* XPFrame3 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* Text_Nw = nullptr;
    QLineEdit* Text_Nh = nullptr;
    QLabel* Label15 = nullptr;
    DriveList* Drive1 = nullptr;
    DirList* Dir1 = nullptr;
    FileList* File1 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label16 = nullptr;
    DriveList* Drive2 = nullptr;
    DirList* Dir2 = nullptr;
    FileList* File2 = nullptr;
    QPushButton* cmdLoadPic = nullptr;
    QPushButton* cmdSave_Show = nullptr;
    QPushButton* cmdSave = nullptr;
    PictureBox* picBack = nullptr;
    PictureBox* picSelect = nullptr;
    std::array<QToolButton*, 5> optSelect{};
    ShapeControl* SR = nullptr;
    ShapeControl* SRR = nullptr;
    ShapeControl* SO = nullptr;
    LassoLines* SL = nullptr;
    QMenu* mnuFile = nullptr;
    std::array<QAction*, 6> mnuFileOPS{};
    QMenu* mnuSelect = nullptr;
    std::array<QAction*, 6> mnuSelectOPS{};
    QMenu* paneMenu = nullptr;  // the panes' context menu: mnuSelect's items and the region quality
    QAction* mnuSelectQuality = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // During a batch, asks whether to stop it and quit; the window closes
    // when the run has stopped.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar();
    void buildSettingsFrame();
    void buildInformationFrame();
    void buildPanes();
    void buildBatchPanel();
    void buildBatchLists();
    void buildHiddenControls();
    void buildMenus();
    void connectHandlers();
    void connectSelection();
    void connectFileSizeMenu();
    void connectScoreDisplay();
    void connectFastEncoding();
    void showScore(std::optional<double> score);
    void Form_Load();

    ControlTable controls_;
    LinkedPanes* linkedPanes_ = nullptr;
    bool batchRunning_ = false;
    std::atomic<bool> batchCancel_{false};
    bool closeAfterBatch_ = false;
};

}  // namespace velmoran
