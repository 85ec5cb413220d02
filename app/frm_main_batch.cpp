// The main window's batch panel: its drive, folder and file lists, the click
// of the source file list, and the run that compresses every listed picture
// of the source folder into the destination folder.

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalBlocker>

#include "app/batch_engine.h"
#include "app/batch_panel.h"
#include "app/frm_main.h"
#include "app/scroll_panes.h"
#include "convert/conversion_state.h"
#include "platform/folder_lists.h"
#include "platform/picture_box.h"
#include "platform/ui_seam.h"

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

// The bar moves and is painted as each file finishes; pending paints run too,
// but the window takes no input until the run ends.
void showBatchProgress(frm_Main& w, int done) {
    w.ProgressBar1->setValue(done);
    w.ProgressBar1->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// After a run the window holds the values of the last file, and the left
// picture shows it at the new size; when that file was not written they stay.
void takeBatchResult(frm_Main& w, const BatchSettings& settings, const BatchReport& report) {
    MainState& s = w.state;
    s.NewWidth = settings.width;
    s.NewHeight = settings.height;
    s.Quality = settings.quality;
    if (report.lastPicture.isNull()) return;
    s.OriginalWidth = report.lastSourceSize.width();
    s.OriginalHeight = report.lastSourceSize.height();
    s.TargetWidth = settings.width;
    s.TargetHeight = settings.height;
    w.PIC[0]->setPicture(report.lastPicture);
    SetupScrollPane(w.picC[0], w.PIC[0], w.HS[0], w.VS[0]);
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
    const bool replacing = sameFolder(state.BatchSourceDir, target);
    if (replacing &&
        ui().message(this, MessageRequest{replaceOriginalsQuestion(state.BatchSourceDir, count),
                                          QString::fromUtf8(kBatchTitle), MsgIcon::Question, MsgButtons::YesNo,
                                          true}) != MsgAnswer::Yes)
        return;

    QStringList sources;
    for (int i = 0; i < count; ++i) sources << state.BatchSourceDir + File1->list(i);
    // The locked boxes hold the numbers the toolbar wrote; the quality is the
    // bar's, which may have moved since the panel opened.
    BatchSettings settings;
    settings.width = Text_Nw->text().toInt();
    settings.height = Text_Nh->text().toInt();
    settings.quality = HSQuality[0]->value();
    settings.overwriteOriginals = replacing;  // asked above
    BatchReport report;
    {
        ScreenHourglass hourglass;  // while the run works
        ProgressBar1->setMaximum(count);
        report = RunBatch(sources, target, settings, [this](int done, int) { showBatchProgress(*this, done); });
        takeBatchResult(*this, settings, report);
        Frame2->hide();
    }
    const QString failures = batchReportText(report);
    if (!failures.isEmpty()) showMessage(this, failures, QString::fromUtf8(kBatchTitle), MsgIcon::Warning);
}

}  // namespace velmoran
