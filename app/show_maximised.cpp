#include "app/show_maximised.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#ifdef VELMORAN_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace velmoran {
namespace {

#ifdef VELMORAN_HAVE_XCB
// An EWMH window manager names its check window on the root window.
bool rootHasWindowManagerCheck(xcb_connection_t* c) {
    static const char kName[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
    if (!atom) return false;
    const xcb_atom_t name = atom->atom;
    std::free(atom);
    if (name == XCB_ATOM_NONE) return false;  // never interned: no manager set it
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return false;
    xcb_get_property_reply_t* prop = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, name, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!prop) return false;
    const bool present = xcb_get_property_value_length(prop) >= 4;
    std::free(prop);
    return present;
}
#endif

}  // namespace

bool windowManagerRunning() {
#ifdef VELMORAN_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection()) return rootHasWindowManagerCheck(x11->connection());
    }
#endif
    return true;
}

void showMaximisedOnScreen(QWidget* window) {
    if (!windowManagerRunning()) {
        if (const QScreen* screen = window->screen())
            window->setGeometry(screen->availableGeometry());
    }
    window->showMaximized();
}

}  // namespace velmoran
