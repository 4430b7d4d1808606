#include "framework/MessageBox.h"

#include <QCoreApplication>
#include <QMessageBox>

void MessageBox(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon,
                    caption.isNull() ? QCoreApplication::applicationName() : caption, text,
                    QMessageBox::Ok, parent);
    box.exec();
}
