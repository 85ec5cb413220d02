#pragma once
// The program's other windows, each shown modally over the main window.

class QString;
class QWidget;

namespace velmoran {

enum class ModalWindow {
    Conversion,     // the format conversion window
    Announcements,  // the latest announcements
    Help,           // the usage instructions
};

// Shows the window modally over `parent` and returns once it is closed.
// `picture` is the main window's picture, where the conversion window starts.
void showModalWindow(ModalWindow which, QWidget* parent, const QString& picture);

}  // namespace velmoran
