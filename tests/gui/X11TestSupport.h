#pragma once

// What a test does to the X server directly, as a user's keyboard or desktop would.
// Xlib stays in the .cpp file.

#include <QImage>
#include <QString>

// Locks or unlocks Caps Lock and Num Lock in the server's keyboard state.
void SetLockKeys(bool caps, bool num);

// True once a window manager has announced itself on the root window.
bool WindowManagerRunning();

// What the X server shows of the first top-level window whose title starts with
// `titlePrefix`, another process's too: its title and its pixels (null when there is
// no such window or it is not viewable).
struct ShownWindow {
    QString title;
    QImage pixels;
};
ShownWindow FindShownWindow(const QString& titlePrefix);
