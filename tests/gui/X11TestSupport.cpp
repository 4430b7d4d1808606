#include "X11TestSupport.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

Display* QtDisplay() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->display();
}

} // namespace

void SetLockKeys(bool caps, bool num) {
    Display* display = QtDisplay();
    if (display == nullptr) {
        return;
    }
    const unsigned numMask = XkbKeysymToModifiers(display, XK_Num_Lock);
    const unsigned affect = LockMask | numMask;
    const unsigned values = (caps ? LockMask : 0u) | (num ? numMask : 0u);
    XkbLockModifiers(display, XkbUseCoreKbd, affect, values);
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
    const bool running = status == Success && data != nullptr && count == 1;
    if (data != nullptr) {
        XFree(data);
    }
    return running;
}
