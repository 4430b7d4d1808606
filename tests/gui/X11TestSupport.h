#pragma once

// What a test does to the X server directly, as a user's keyboard or desktop would.
// Xlib stays in the .cpp file.

// Locks or unlocks Caps Lock and Num Lock in the server's keyboard state.
void SetLockKeys(bool caps, bool num);

// True once a window manager has announced itself on the root window.
bool WindowManagerRunning();
