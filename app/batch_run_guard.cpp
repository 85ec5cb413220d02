#include "app/batch_run_guard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace velmoran {
namespace {

bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
        return true;
    default: return false;
    }
}

}  // namespace

BatchRunGuard::BatchRunGuard(QWidget* window, QWidget* stopControl) : window_(window), stopControl_(stopControl) {
    QCoreApplication::instance()->installEventFilter(this);
}

BatchRunGuard::~BatchRunGuard() { QCoreApplication::instance()->removeEventFilter(this); }

bool BatchRunGuard::eventFilter(QObject* watched, QEvent* event) {
    if (!isInput(event->type()) || !watched->isWidgetType() || !window_) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != window_) return false;
    return !(stopControl_ && (widget == stopControl_ || stopControl_->isAncestorOf(widget)));
}

}  // namespace velmoran
