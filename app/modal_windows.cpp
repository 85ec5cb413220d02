#include "app/modal_windows.h"

#include <QDialog>

#include "convert/form1.h"
#include "notice/frm_help.h"
#include "notice/frm_net_tarnelo.h"

namespace velmoran {
namespace {

template <class Window>
void execModal(QWidget* parent) {
    Window window(parent);
    window.setWindowModality(Qt::ApplicationModal);
    window.exec();
}

}  // namespace

void showModalWindow(ModalWindow which, QWidget* parent) {
    switch (which) {
    case ModalWindow::Conversion: execModal<Form1>(parent); break;
    case ModalWindow::Announcements: execModal<Frm_NetTarnelo>(parent); break;
    case ModalWindow::Help: execModal<Frm_help>(parent); break;
    }
}

}  // namespace velmoran
