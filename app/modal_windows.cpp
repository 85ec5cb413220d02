#include "app/modal_windows.h"

#include <QDialog>

#if __has_include("convert/form1.h")
#include "convert/form1.h"
#define VELMORAN_HAVE_FORM1 1
#endif
#if __has_include("notice/frm_net_tarnelo.h")
#include "notice/frm_net_tarnelo.h"
#define VELMORAN_HAVE_NET_TARNELO 1
#endif
#if __has_include("notice/frm_help.h")
#include "notice/frm_help.h"
#define VELMORAN_HAVE_HELP 1
#endif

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
    case ModalWindow::Conversion:
#ifdef VELMORAN_HAVE_FORM1
        execModal<Form1>(parent);
#endif
        break;
    case ModalWindow::Announcements:
#ifdef VELMORAN_HAVE_NET_TARNELO
        execModal<Frm_NetTarnelo>(parent);
#endif
        break;
    case ModalWindow::Help:
#ifdef VELMORAN_HAVE_HELP
        execModal<Frm_help>(parent);
#endif
        break;
    }
    (void)parent;
}

}  // namespace velmoran
