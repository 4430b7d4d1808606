#pragma once

#include <QString>

class QWidget;

// Shows `text` in a modal box with one OK button and no icon, over `parent`
// (may be null). A null caption gives the application's name as the caption.
void MessageBox(QWidget* parent, const QString& text, const QString& caption = QString());
