#include "app/lost_focus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>

namespace velmoran {
namespace {

class LostFocusFilter final : public QObject {
public:
    LostFocusFilter(QWidget* widget, std::function<void()> handler)
        : QObject(widget), widget_(widget), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::FocusOut && !pending_ && !running_) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                pending_ = true;
                runLater();
            }
        } else if (waitingForRelease_ && event->type() == QEvent::MouseButtonRelease) {
            // Seen before it is delivered: the run is queued behind it.
            waitingForRelease_ = false;
            QCoreApplication::instance()->removeEventFilter(this);
            runLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void runLater() {
        QMetaObject::invokeMethod(this, &LostFocusFilter::runWhenClickEnds, Qt::QueuedConnection);
    }

    void runWhenClickEnds() {
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            // A button is still held: the click that took the focus goes on.
            waitingForRelease_ = true;
            QCoreApplication::instance()->installEventFilter(this);
            return;
        }
        pending_ = false;
        running_ = true;
        handler_();
        running_ = false;
    }

    QWidget* widget_;
    std::function<void()> handler_;
    bool pending_ = false;
    bool running_ = false;
    bool waitingForRelease_ = false;
};

}  // namespace

void onLostFocus(QWidget* widget, std::function<void()> handler) {
    widget->installEventFilter(new LostFocusFilter(widget, std::move(handler)));
}

}  // namespace velmoran
