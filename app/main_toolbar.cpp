#include "app/main_toolbar.h"

#include <QAction>
#include <QEvent>
#include <QToolBar>

namespace velmoran {
namespace {

class NoToolTip : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::ToolTip; }
};

}  // namespace

const std::array<ToolbarButton, 7>& toolbarButtons() {
    static const std::array<ToolbarButton, 7> buttons = {{
        {QStringLiteral("打开图片"), QStringLiteral("打开各种类型的图片"), ToolbarAction::OpenPicture},
        {QStringLiteral("连压多图"), QStringLiteral("连续压缩多张图片"), ToolbarAction::BatchPanel},
        {QStringLiteral("保存图片"), QStringLiteral("保存新的图片"), ToolbarAction::SavePicture},
        {QStringLiteral("格式转换"), QStringLiteral("图片格式转换"), ToolbarAction::Conversion},
        {QStringLiteral("最新公告"), QStringLiteral("软件最新公告"), ToolbarAction::Announcements},
        {QStringLiteral("帮助信息"), QString(), ToolbarAction::Help},
        {QStringLiteral("系统退出"), QStringLiteral("系统退出"), ToolbarAction::Exit},
    }};
    return buttons;
}

ToolbarAction toolbarActionForKey(const QString& key) {
    for (const ToolbarButton& b : toolbarButtons())
        if (b.key == key) return b.action;
    return ToolbarAction::None;
}

QToolBar* buildToolbar(QWidget* parent, std::function<void(const QString& key)> onClick) {
    auto* bar = new QToolBar(parent);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(16, 16));
    // Icon and caption share the designed height, so the buttons go without padding.
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setStyleSheet(QStringLiteral("QToolBar { padding: 0px; spacing: 2px; background: #f0f0f0; }"
                                      "QToolButton { padding: 0px 6px; margin: 0px; }"));
    auto* noTip = new NoToolTip(bar);
    for (const ToolbarButton& b : toolbarButtons()) {
        QAction* action = bar->addAction(toolbarIcon(b.action), b.key);
        action->setData(b.key);
        action->setToolTip(b.toolTip);
        // Without a tool tip of its own a button would show its caption.
        if (b.toolTip.isEmpty()) bar->widgetForAction(action)->installEventFilter(noTip);
    }
    QObject::connect(bar, &QToolBar::actionTriggered, bar,
                     [onClick](QAction* a) { onClick(a->data().toString()); });
    return bar;
}

}  // namespace velmoran
