#pragma once

// Shows the wait cursor for its lifetime, over every window of the application.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// 1 shows the wait cursor, -1 takes one showing back; calls nest.
void DoWaitCursor(int code);
