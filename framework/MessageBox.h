#pragma once

#include <QString>

class QWidget;

// Shows `text` in a modal box with one OK button and no icon, over `parent`
// (may be null). A null caption gives the application's name as the caption.
void MessageBox(QWidget* parent, const QString& text, const QString& caption = QString());

// Asks `text` in a modal box with Yes and No buttons (No the default) over `parent`;
// true when the user chose Yes. A null caption gives the application's name.
bool AskYesNo(QWidget* parent, const QString& text, const QString& caption = QString());
