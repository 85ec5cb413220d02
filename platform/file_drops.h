#pragma once
// Files and folders dragged onto a window. Whether the window takes a drag is
// decided while it is still over the window, from the first dragged address,
// so anything the window cannot open is refused by the drag cursor and never
// reaches a message box. Of several files dragged at once the first counts and
// the rest are ignored.

#include <QString>

#include <functional>

class QMimeData;
class QWidget;

namespace velmoran {

struct DropRules {
    QString picturePattern;  // files taken, e.g. "*.bmp;*.jpg;*.gif" (case ignored)
    bool folders = false;    // whether folders are taken too
};

struct DroppedItem {
    enum class Kind { None, Picture, Folder };
    Kind kind = Kind::None;
    QString path;  // absolute local path
};

// What `data` offers a window with `rules`: a local regular file matching the
// pattern, a local folder when folders are taken, or nothing.
DroppedItem classifyDrop(const QMimeData* data, const DropRules& rules);

// Makes `window` take drops by `rules`. `open` receives each dropped item once
// the drop has finished (so a message box it shows does not hold up the drag
// source); `ready`, when given, is asked first and a false refuses the drag.
void takeDrops(QWidget* window, const DropRules& rules, std::function<void(const DroppedItem&)> open,
               std::function<bool()> ready = {});

}  // namespace velmoran
