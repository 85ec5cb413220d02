#include "app/batch_panel.h"

#include <QDir>
#include <QFileInfo>

#include "app/frm_main.h"
#include "app/main_state.h"
#include "platform/remembered_folders.h"

namespace velmoran {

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

void restoreBatchFolders(frm_Main& window) {
    const QString source = rememberedFolder(RememberedFolder::BatchSource, QString());
    if (!source.isEmpty()) window.moveBatchLists(window.Drive1, window.Dir1, source);
    const QString target = rememberedFolder(RememberedFolder::BatchTarget, QString());
    if (!target.isEmpty()) window.moveBatchLists(window.Drive2, window.Dir2, target);
}

void rememberBatchFolders(const MainState& state) {
    if (state.BatchSourceDir != state.ProgramFolder) rememberFolder(RememberedFolder::BatchSource, state.BatchSourceDir);
    if (!state.BatchTargetDir.isEmpty()) rememberFolder(RememberedFolder::BatchTarget, state.BatchTargetDir);
}

}  // namespace velmoran
