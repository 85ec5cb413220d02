#pragma once
// The old toolkit's LostFocus: a control gives its focus to another control of
// the same window. Switching to another window or application is not a loss
// of focus, and a handler that shows a message box is not called again while
// that box holds the focus.

#include <functional>

class QWidget;

namespace velmoran {

void onLostFocus(QWidget* widget, std::function<void()> handler);

}  // namespace velmoran
