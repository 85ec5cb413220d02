#pragma once
// The main window's toolbar: seven buttons whose keys select the action.

#include <QIcon>
#include <QString>

#include <array>
#include <functional>

class QToolBar;
class QWidget;

namespace velmoran {

enum class ToolbarAction {
    None,           // a key that matches no button
    OpenPicture,    // "打开图片"
    BatchPanel,     // "连压多图"
    SavePicture,    // "保存图片"
    Conversion,     // "格式转换"
    Announcements,  // "最新公告"
    Help,           // "帮助信息"
    Exit,           // "系统退出"
};

struct ToolbarButton {
    QString key;      // also the caption
    QString toolTip;  // empty: no tool tip
    ToolbarAction action;
};

// The buttons from left to right.
const std::array<ToolbarButton, 7>& toolbarButtons();

// The action of a clicked button's key, compared exactly (letter case and
// blanks included); None for any other key.
ToolbarAction toolbarActionForKey(const QString& key);

// An icon of our own for each button's action.
QIcon toolbarIcon(ToolbarAction action);
// The main window's icon.
QIcon programIcon();

// The toolbar with its buttons; a click passes the button's key to `onClick`.
QToolBar* buildToolbar(QWidget* parent, std::function<void(const QString& key)> onClick);

}  // namespace velmoran
