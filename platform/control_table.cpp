#include "platform/control_table.h"

#include <QWidget>

#include "platform/twips.h"

namespace velmoran {

QWidget* ControlTable::add(const QString& name, int index, QWidget* widget, QRect t) {
    entries_.push_back(ControlEntry{name, index, widget, t});
    widget->setObjectName(index < 0 ? name : QStringLiteral("%1_%2").arg(name).arg(index));
    if (t.width() > 0 || t.height() > 0) {
        widget->setGeometry(twipsRectToPixels(t.x(), t.y(), t.width(), t.height()));
    } else {
        widget->move(twipsRectToPixels(t.x(), t.y(), 0, 0).topLeft());
    }
    return widget;
}

QWidget* ControlTable::addUnplaced(const QString& name, int index, QWidget* widget) {
    entries_.push_back(ControlEntry{name, index, widget, QRect()});
    widget->setObjectName(index < 0 ? name : QStringLiteral("%1_%2").arg(name).arg(index));
    return widget;
}

QWidget* ControlTable::find(const QString& name, int index) const {
    for (const auto& e : entries_)
        if (e.name == name && e.index == index) return e.widget;
    return nullptr;
}

}  // namespace velmoran
