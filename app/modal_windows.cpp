#include "app/modal_windows.h"

#include <QDialog>

#include "convert/form1.h"
#include "notice/frm_help.h"
#include "notice/frm_net_tarnelo.h"

namespace velmoran {
namespace {

void execModal(QDialog& window) {
    window.setWindowModality(Qt::ApplicationModal);
    window.exec();
}

template <class Window, class... Args>
void execModal(QWidget* parent, const Args&... args) {
    Window window(parent, args...);
    execModal(window);
}

}  // namespace

void showModalWindow(ModalWindow which, QWidget* parent, const QString& picture) {
    switch (which) {
    case ModalWindow::Conversion: execModal<Form1>(parent, picture); break;
    case ModalWindow::Announcements: execModal<Frm_NetTarnelo>(parent); break;
    case ModalWindow::Help: execModal<Frm_help>(parent); break;
    }
}

}  // namespace velmoran
