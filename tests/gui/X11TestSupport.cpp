/*
 * Reaches the X server through the display connection Qt already holds, so a `QGuiApplication`
 * must exist before any of these calls. On a platform other than X11 there is no such display, and
 * the callers get an empty window, no change of locks, or false. Window lookup walks the server's
 * window tree from the root and then grabs pixels through Qt; the lock keys and the window manager
 * check are single Xlib requests.
 */
#include "X11TestSupport.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

Display* QtDisplay() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->display();
}

// Depth first from `window`; 0 when none matches.
Window FindTitled(Display* display, Window window, const QByteArray& prefix, QString& title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        // The copy lets Xlib's string be freed before the comparison, whichever way that goes.
        const QByteArray text(name);
        XFree(name);
        if (text.startsWith(prefix)) {
            title = QString::fromUtf8(text);
            return window;
        }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    // A match ends the loop rather than returning, so that `children` is still freed below.
    for (unsigned i = 0; i < count && found == 0; ++i) {
        found = FindTitled(display, children[i], prefix, title);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

} // namespace

ShownWindow FindShownWindow(const QString& titlePrefix) {
    ShownWindow shown;
    Display* display = QtDisplay();
    if (display == nullptr) {
        return shown;
    }
    const Window window =
        FindTitled(display, DefaultRootWindow(display), titlePrefix.toUtf8(), shown.title);
    XWindowAttributes attributes{};
    // The title is already filled in here, so a window that is found but not viewable returns its
    // title with null pixels.
    if (window == 0 || XGetWindowAttributes(display, window, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
        return shown;
    }
    shown.pixels = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    return shown;
}

void SetLockKeys(bool caps, bool num) {
    Display* display = QtDisplay();
    if (display == nullptr) {
        return;
    }
    // The modifier bit of Num Lock depends on the keyboard map, so it is looked up; it is 0 when
    // no modifier carries the key, and then only Caps Lock changes.
    const unsigned numMask = XkbKeysymToModifiers(display, XK_Num_Lock);
    // `affect` names both locks whatever their new state: with caps true and num false, Caps Lock
    // is set and Num Lock cleared, while other modifiers keep their state.
    const unsigned affect = LockMask | numMask;
    const unsigned values = (caps ? LockMask : 0u) | (num ? numMask : 0u);
    XkbLockModifiers(display, XkbUseCoreKbd, affect, values);
    // Xlib only queues the request; without the flush it could wait in the client's buffer.
    XFlush(display);
}

bool WindowManagerRunning() {
    Display* display = QtDisplay();
    if (display == nullptr) {
        return false;
    }
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data);
    // A missing property also returns Success, with a count of 0, so the status alone would not
    // do.
    const bool running = status == Success && data != nullptr && count == 1;
    if (data != nullptr) {
        XFree(data);
    }
    return running;
}
