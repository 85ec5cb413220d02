#pragma once
// Every window records its controls with their designed places, so that the
// proportional layout can walk them and tests can find them by name.

#include <QRect>
#include <QString>
#include <vector>

class QWidget;

namespace velmoran {

struct ControlEntry {
    QString name;      // designed name, e.g. "HSQuality"
    int index = -1;    // element of a control array, -1 for a single control
    QWidget* widget = nullptr;
    QRect designTwips; // left, top, width, height in twips inside its container
};

class ControlTable {
public:
    // Adds the control and places the widget at its designed rectangle (pixels).
    QWidget* add(const QString& name, int index, QWidget* widget, QRect designTwips);
    // Adds a control whose place is set elsewhere (toolbar, scroll bars of the panes).
    QWidget* addUnplaced(const QString& name, int index, QWidget* widget);

    QWidget* find(const QString& name, int index = -1) const;
    template <class T>
    T* get(const QString& name, int index = -1) const {
        return static_cast<T*>(find(name, index));
    }
    const std::vector<ControlEntry>& entries() const { return entries_; }

private:
    std::vector<ControlEntry> entries_;
};

}  // namespace velmoran
