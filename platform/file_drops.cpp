#include "platform/file_drops.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "imaging/file_names.h"
#include "platform/disk_paths.h"
#include "platform/folder_lists.h"

namespace velmoran {
namespace {

// Watches the drag events of the window it belongs to.
class DropFilter final : public QObject {
public:
    DropFilter(QWidget* window, DropRules rules, std::function<void(const DroppedItem&)> open,
               std::function<bool()> ready)
        : QObject(window), rules_(std::move(rules)), open_(std::move(open)), ready_(std::move(ready)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (take(drag->mimeData()).kind != DroppedItem::Kind::None)
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const DroppedItem item = take(drop->mimeData());
            if (item.kind == DroppedItem::Kind::None) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            // The filter is the window's child: a closed window takes nothing.
            QTimer::singleShot(0, this, [this, item] { open_(item); });
            return true;
        }
        default: return false;
        }
    }

private:
    DroppedItem take(const QMimeData* data) const {
        if (ready_ && !ready_()) return {};
        return classifyDrop(data, rules_);
    }

    DropRules rules_;
    std::function<void(const DroppedItem&)> open_;
    std::function<bool()> ready_;
};

// The first local file of a drop. The URI list is read as bytes: a
// percent-escaped name that is not UTF-8 ("caf%E9.jpg") keeps its bytes,
// which QUrl would turn into U+FFFD.
QString firstLocalFile(const QMimeData* data) {
    static const QByteArray kScheme = "file://";
    for (const QByteArray& raw : data->data(QStringLiteral("text/uri-list")).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (!line.startsWith(kScheme)) return {};
        const qsizetype pathStart = line.indexOf('/', kScheme.size());  // after "localhost" or no host
        if (pathStart < 0) return {};
        const QByteArray host = line.mid(kScheme.size(), pathStart - kScheme.size());
        if (!host.isEmpty() && host != "localhost") return {};
        return fileNameFromBytes(QByteArray::fromPercentEncoding(line.mid(pathStart)));
    }
    // No URI list (a drag made inside the program): the toolkit's URLs.
    const QList<QUrl> urls = data->urls();
    return urls.isEmpty() || !urls.front().isLocalFile() ? QString() : urls.front().toLocalFile();
}

}  // namespace

DroppedItem classifyDrop(const QMimeData* data, const DropRules& rules) {
    if (!data || !data->hasUrls()) return {};
    const QString file = firstLocalFile(data);
    if (file.isEmpty()) return {};
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    if (isFolderPath(path)) {
        if (!rules.folders) return {};
        return {DroppedItem::Kind::Folder, path};
    }
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (isRegularFilePath(path) && matchesPattern(shownName(name), rules.picturePattern))
        return {DroppedItem::Kind::Picture, path};
    return {};
}

void takeDrops(QWidget* window, const DropRules& rules, std::function<void(const DroppedItem&)> open,
               std::function<bool()> ready) {
    window->setAcceptDrops(true);
    window->installEventFilter(new DropFilter(window, rules, std::move(open), std::move(ready)));
}

}  // namespace velmoran
