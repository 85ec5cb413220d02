#include "app/batch_panel.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

#include "app/batch_engine.h"
#include "app/frm_main.h"
#include "app/main_state.h"
#include "platform/remembered_folders.h"

namespace velmoran {

QString batchReportText(const BatchReport& report) {
    if (report.ok() && !report.cancelled) return {};
    QStringList lines{QStringLiteral("已压缩 %1 张图片。").arg(report.written)};
    const auto& skipped = report.skipped;
    if (!skipped.isEmpty()) {
        lines << QStringLiteral("以下 %1 张图片没有压缩：").arg(skipped.size());
        const int shown = std::min<int>(skipped.size(), kListedFailures);
        for (int i = 0; i < shown; ++i)
            lines << QStringLiteral("%1：%2").arg(QFileInfo(skipped[i].file).fileName(), skipped[i].reason);
        if (skipped.size() > shown) lines << QStringLiteral("……另有 %1 张图片没有压缩。").arg(skipped.size() - shown);
    }
    if (report.stopped) {
        lines << QStringLiteral("无法写入“%1”：%2")
                     .arg(QDir::toNativeSeparators(report.stopped->file), report.stopped->reason);
        lines << QStringLiteral("压缩已停止，其余图片没有压缩。");
    } else if (report.cancelled) {
        lines << QStringLiteral("批量压缩已按您的要求停止，其余图片没有压缩。");
    }
    return lines.join(QLatin1Char('\n'));
}

QString replaceOriginalsQuestion(const QString& folder, int pictures) {
    return QStringLiteral("原图片的文件夹和新图片的存放文件夹是同一个：\n%1\n\n"
                          "继续压缩，这个文件夹里的 %2 张原图片将被压缩后的新图片替换，无法恢复。\n"
                          "要替换原图片吗？")
        .arg(QDir::toNativeSeparators(folder))
        .arg(pictures);
}

bool sameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

QString batchStartFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return withTrailingSeparator(pictures);
    return withTrailingSeparator(QDir::homePath());
}

void restoreBatchFolders(frm_Main& window) {
    const QString source = rememberedFolder(RememberedFolder::BatchSource, QString());
    if (!source.isEmpty()) window.moveBatchLists(window.Drive1, window.Dir1, source);
    const QString target = rememberedFolder(RememberedFolder::BatchTarget, QString());
    if (!target.isEmpty()) window.moveBatchLists(window.Drive2, window.Dir2, target);
}

void rememberBatchFolders(const MainState& state) {
    if (state.BatchSourceDir != batchStartFolder()) rememberFolder(RememberedFolder::BatchSource, state.BatchSourceDir);
    if (!state.BatchTargetDir.isEmpty()) rememberFolder(RememberedFolder::BatchTarget, state.BatchTargetDir);
}

}  // namespace velmoran
