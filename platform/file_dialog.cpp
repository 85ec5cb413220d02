#include "platform/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

#include "platform/ui_seam.h"

namespace velmoran {
namespace {

QMimeType mimeTypeByName(const QFileInfo& info) {
    return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
}

}  // namespace

QIcon NamesOnlyIconProvider::icon(const QFileInfo& info) const {
    if (info.isRoot()) return icon(Drive);
    if (info.isDir()) return icon(Folder);
    const QIcon themed = QIcon::fromTheme(mimeTypeByName(info).iconName());
    return themed.isNull() ? icon(File) : themed;
}

QString NamesOnlyIconProvider::type(const QFileInfo& info) const {
    if (info.isRoot() || info.isDir()) return QFileIconProvider::type(info);  // "Drive", "Folder": no reading
    const QMimeType mime = mimeTypeByName(info);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const FileDialogRequest& r) {
    // The dialog lists the folder it is made with at once, with the
    // toolkit's provider: the root holds only folders, whereas the default
    // (the last folder any dialog showed) may be /proc. The names-only
    // provider is in place before the requested folder is listed.
    auto dialog = std::make_unique<QFileDialog>(parent, r.title, QDir::rootPath());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // One provider for every dialog, alive as long as the process: a
    // dialog's folder reader may still use it while the dialog goes.
    static NamesOnlyIconProvider icons;
    dialog->setIconProvider(&icons);
    dialog->setDirectory(r.initialFolder);
    dialog->setNameFilters(r.nameFilters);
    dialog->setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!r.confirmOverwrite) dialog->setOption(QFileDialog::DontConfirmOverwrite);
    if (!r.initialName.isEmpty()) dialog->selectFile(r.initialName);
    return dialog;
}

}  // namespace velmoran
