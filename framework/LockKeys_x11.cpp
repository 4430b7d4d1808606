// Lock-key state from the X server's keyboard extension. Xlib stays in this file:
// its macros (None, Bool, Status, ...) collide with Qt's headers.
#include "framework/LockKeys.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

bool IndicatorOn(Display* display, Atom atom) {
    if (atom == 0) {
        return false;
    }
    int index = 0;
    Bool on = False;
    if (!XkbGetNamedIndicator(display, atom, &index, &on, nullptr, nullptr)) {
        return false;
    }
    return on != False;
}

} // namespace

LockKeyState QueryLockKeyState() {
    auto* x11 = qGuiApp == nullptr ? nullptr
                                   : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 == nullptr ? nullptr : x11->display();
    if (display == nullptr) {
        return {};
    }
    // Asked for often; the names are looked up once per display.
    static Display* namedFor = nullptr;
    static Atom names[3] = {};
    if (namedFor != display) {
        names[0] = XInternAtom(display, "Caps Lock", True);
        names[1] = XInternAtom(display, "Num Lock", True);
        names[2] = XInternAtom(display, "Scroll Lock", True);
        namedFor = display;
    }
    return {IndicatorOn(display, names[0]), IndicatorOn(display, names[1]),
            IndicatorOn(display, names[2])};
}
