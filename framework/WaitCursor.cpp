/*
 * Shows and restores the wait cursor through Qt's stack of override cursors, so each showing needs
 * its own restore.
 */
#include "framework/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

void DoWaitCursor(int code) {
    if (code > 0) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else if (code < 0) {
        QGuiApplication::restoreOverrideCursor();
    }
}

CWaitCursor::CWaitCursor() {
    DoWaitCursor(1);
}

CWaitCursor::~CWaitCursor() {
    DoWaitCursor(-1);
}
