#include "platform/file_drops.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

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

}  // namespace

DroppedItem classifyDrop(const QMimeData* data, const DropRules& rules) {
    if (!data || !data->hasUrls() || data->urls().isEmpty()) return {};
    const QUrl first = data->urls().front();
    if (!first.isLocalFile()) return {};
    const QFileInfo info(first.toLocalFile());
    const QString path = info.absoluteFilePath();
    if (info.isDir()) {
        if (!rules.folders) return {};
        return {DroppedItem::Kind::Folder, path};
    }
    if (info.isFile() && matchesPattern(info.fileName(), rules.picturePattern))
        return {DroppedItem::Kind::Picture, path};
    return {};
}

void takeDrops(QWidget* window, const DropRules& rules, std::function<void(const DroppedItem&)> open,
               std::function<bool()> ready) {
    window->setAcceptDrops(true);
    window->installEventFilter(new DropFilter(window, rules, std::move(open), std::move(ready)));
}

}  // namespace velmoran
