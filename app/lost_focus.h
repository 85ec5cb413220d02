#pragma once
// The old toolkit's LostFocus: a control gives its focus to another control of
// the same window. Switching to another window or application is not a loss
// of focus.
//
// The handler runs after the event that moved the focus has been delivered
// whole: a click that took the focus first ends (its release is delivered,
// so a button's click counts and a scroll bar's arrow stops repeating), and
// only then may the handler open a message box. Losses of focus that come
// while a run is waiting or running give no second run.

#include <functional>

class QWidget;

namespace velmoran {

void onLostFocus(QWidget* widget, std::function<void()> handler);

}  // namespace velmoran
