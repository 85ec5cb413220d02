#pragma once
// The batch panel's plain logic: which folders its lists start on and keep
// between runs, whether two folders are one, and what the user is told.

#include <QString>

namespace velmoran {

class frm_Main;
struct BatchReport;
struct MainState;

// Texts of the panel's messages.
inline constexpr char kBatchTitle[] = "操作报告";
inline constexpr char kNoPicturesText[] = "请选择包含有您好想要批量压缩图片的文件夹";
inline constexpr char kStopAndQuitQuestion[] = "正在批量压缩，是否停止并退出？";

// Failures listed by name at the end of a run; the rest are counted.
inline constexpr int kListedFailures = 20;

// What the user is told at the end of a run: empty when every file was
// written, else the files that were skipped and the one that stopped the
// run, with their reasons, or that the user stopped it.
QString batchReportText(const BatchReport& report);

// The question asked before a run whose destination is its source folder.
QString replaceOriginalsQuestion(const QString& folder, int pictures);

// Whether `a` and `b` name one folder (links resolved; a folder that does not
// exist is compared by its cleaned path).
bool sameFolder(const QString& a, const QString& b);

// Where the source lists start when no folder is remembered: the user's
// Pictures folder, else the home folder; ends in "/".
QString batchStartFolder();

// Moves a freshly loaded window's lists to the remembered batch folders; a
// folder that is gone leaves its lists where they start.
void restoreBatchFolders(frm_Main& window);

// Keeps the batch folders when the window unloads. A side still on its start
// folder keeps what was remembered before (a removed disk may come back).
void rememberBatchFolders(const MainState& state);

}  // namespace velmoran
