#pragma once

// The state of the three lock keys as the window system reports it. This is the
// one platform-specific query of the framework; each platform has its own file.
struct LockKeyState {
    bool caps = false;
    bool num = false;
    bool scroll = false;

    bool operator==(const LockKeyState&) const = default;
};

// Asks the window system; all false where it cannot tell.
LockKeyState QueryLockKeyState();
