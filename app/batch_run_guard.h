#pragma once
// While a batch runs, the events the window takes between pictures are
// filtered: the window itself takes no mouse or key input but the clicks of
// the one control that stops the run, so nothing else can start or change
// under the run. Other windows (a question the run asks) are not touched.

#include <QObject>
#include <QPointer>

class QWidget;

namespace velmoran {

class BatchRunGuard final : public QObject {
public:
    // Filters the input of `window` for as long as this lives; `stopControl`
    // (inside `window`) keeps its input.
    BatchRunGuard(QWidget* window, QWidget* stopControl);
    ~BatchRunGuard() override;
    BatchRunGuard(const BatchRunGuard&) = delete;
    BatchRunGuard& operator=(const BatchRunGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> stopControl_;
};

}  // namespace velmoran
