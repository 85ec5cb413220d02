// The main window's batch panel: its drive, folder and file lists, the click
// of the source file list, and the run that compresses every listed picture
// of the source folder into the destination folder, and its stop.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalBlocker>

#include "app/batch_engine.h"
#include "app/batch_panel.h"
#include "app/batch_run_guard.h"
#include "app/frm_main.h"
#include "app/mark_settings.h"
#include "convert/conversion_state.h"
#include "platform/folder_lists.h"
#include "platform/picture_box.h"
#include "platform/ui_seam.h"
#include "platform/xp_widgets.h"

namespace velmoran {
namespace {

// A drive that cannot be read puts the drive list back on the folder shown.
bool driveReady(frm_Main& w, DriveList* drive, const DirList* dir) {
    const QString root = drive->drive();
    const QFileInfo info(root);
    if (info.isDir() && info.isReadable()) return true;
    {
        const QSignalBlocker quiet(drive);
        drive->setDrive(dir->path());
    }
    showMessage(&w, QStringLiteral("驱动器“%1”无法访问，请选择其他驱动器。").arg(root),
                QString::fromUtf8(kBatchTitle), MsgIcon::Warning);
    return false;
}

// Between files, and every tick while a long picture runs, the bar and the
// destination list show what is done and the window takes events: the run
// guard lets only the stop through, and a close asks first.
void showBatchProgress(frm_Main& w, int done, int& shown) {
    if (done != shown) {
        shown = done;
        w.File2->refresh();  // the files written so far
        w.ProgressBar1->setValue(done);
        w.ProgressBar1->repaint();
    }
    QCoreApplication::processEvents();
}

}  // namespace

void frm_Main::moveBatchLists(DriveList* drive, DirList* dir, const QString& folder) {
    {
        const QSignalBlocker quiet(drive);  // its Change would move the folder list to the root
        drive->setDrive(folder);
    }
    const QString before = dir->path();
    dir->setPath(folder);
    if (dir->path() == before) {  // no Change raised, yet the file list must follow
        if (dir == Dir1) Dir1_Change();
        else Dir2_Change();
    }
}

void frm_Main::Drive1_Change() {
    if (driveReady(*this, Drive1, Dir1)) Dir1->setPath(Drive1->drive());
}

void frm_Main::Dir1_Change() {
    File1->setPath(Dir1->path());
    state.BatchSourceDir = withTrailingSeparator(Dir1->path());
}

void frm_Main::Drive2_Change() {
    if (driveReady(*this, Drive2, Dir2)) Dir2->setPath(Drive2->drive());
}

void frm_Main::Dir2_Change() {
    File2->setPath(Dir2->path());
    state.BatchTargetDir = withTrailingSeparator(Dir2->path());
}

// The clicked name goes to the conversion window, which looks it up in its own
// folder; a name it cannot load there leaves its picture and name as they were.
void frm_Main::File1_Click() {
    const QString name = File1->fileName();
    if (name.isEmpty()) return;
    convert::ConversionState& conversion = convert::conversionState();
    const QString previous = conversion.OpenFileName;
    conversion.OpenFileName = name;
    if (!convert::loadPreviewWhileClosed()) conversion.OpenFileName = previous;
}

void frm_Main::OpenBatchFolder(const QString& folder) {
    moveBatchLists(Drive1, Dir1, folder);
    ShowBatchPanel();
}

void frm_Main::Command3_Click() {
    const int count = File1->listCount();
    if (count == 0) {
        showMessage(this, QString::fromUtf8(kNoPicturesText), QString::fromUtf8(kBatchTitle));
        return;
    }
    // The destination is the folder the list shows, chosen or not.
    const QString target = withTrailingSeparator(Dir2->path());
    QStringList sources;
    for (int i = 0; i < count; ++i) sources << state.BatchSourceDir + File1->list(i);
    // Asked only when an output takes an original's place: NAME.webp beside
    // NAME.jpg replaces nothing.
    const int replaced =
        sameFolder(state.BatchSourceDir, target) ? SourcesReplaced(sources, target, state.OutputFormat) : 0;
    const bool replacing = replaced > 0;
    if (replacing &&
        ui().message(this, MessageRequest{replaceOriginalsQuestion(state.BatchSourceDir, replaced),
                                          QString::fromUtf8(kBatchTitle), MsgIcon::Question, MsgButtons::YesNo,
                                          true}) != MsgAnswer::Yes)
        return;

    // The locked boxes hold the numbers the toolbar wrote; the quality is the
    // bar's, which may have moved since the panel opened.
    BatchSettings settings;
    settings.width = Text_Nw->text().toInt();
    settings.height = Text_Nh->text().toInt();
    settings.quality = HSQuality[0]->value();
    settings.format = state.OutputFormat;  // the choice beside the quality bar
    settings.overwriteOriginals = replacing;  // asked above
    settings.cancel = &batchCancel_;
    settings.marker = batchMark(settings);
    // The window keeps the picture it shows: the batch writes its files and
    // leaves the opened picture, its labels and its preview as they were, so
    // that "保存图片" still saves what is shown.
    BatchReport report;
    {
        ScreenHourglass hourglass;  // while the run works
        const BatchRunGuard guard(this, XPButton2);
        batchCancel_ = false;
        batchRunning_ = true;
        ProgressBar1->setMaximum(count);
        ProgressBar1->setValue(0);
        int shown = 0;
        report = RunBatch(sources, target, settings,
                          [this, &shown](int done, int) { showBatchProgress(*this, done, shown); });
        batchRunning_ = false;
        File2->refresh();
        if (!report.cancelled) Frame2->hide();
    }
    if (closeAfterBatch_) {
        close();
        return;
    }
    const QString failures = batchReportText(report);
    if (!failures.isEmpty()) showMessage(this, failures, QString::fromUtf8(kBatchTitle), MsgIcon::Warning);
}

void frm_Main::XPButton2_Click() {
    if (batchRunning_) batchCancel_ = true;
    else Frame2->hide();
}

void frm_Main::closeEvent(QCloseEvent* event) {
    if (!batchRunning_) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (closeAfterBatch_) return;  // already asked and answered Yes
    if (showMessage(this, QString::fromUtf8(kStopAndQuitQuestion), QString::fromUtf8(kBatchTitle),
                    MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::Yes) {
        closeAfterBatch_ = true;
        batchCancel_ = true;
    }
}

}  // namespace velmoran
