#pragma once
// The toolkit's open and save dialog as the seam shows it. Its files are told
// apart by their names only: guessing a type from a file's contents opens and
// reads the file, which blocks for good on special files such as /proc/kmsg
// (a regular file to stat, yet a read waits for the next kernel message).

#include <QFileIconProvider>

#include <memory>

class QFileDialog;
class QWidget;

namespace velmoran {

struct FileDialogRequest;

// Icons and type names from the file name alone; folders and drives as usual.
class NamesOnlyIconProvider final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

// A dialog set up for `request`, never reading a listed file's contents (the
// toolkit's own dialog, since a desktop's native one goes its own way).
std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const FileDialogRequest& request);

}  // namespace velmoran
