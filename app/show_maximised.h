#pragma once
// Showing a window maximised, also on an X display without a window manager
// (a bare X server), where nobody would act on the maximised state.

class QWidget;

namespace velmoran {

// True when a window manager looks after the windows of this display; on
// platforms other than X11 the platform itself does.
bool windowManagerRunning();

// Shows `window` maximised; without a window manager it is sized to the
// screen's work area instead.
void showMaximisedOnScreen(QWidget* window);

}  // namespace velmoran
