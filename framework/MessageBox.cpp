#include "framework/MessageBox.h"

#include <QCoreApplication>
#include <QMessageBox>

void MessageBox(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon,
                    caption.isNull() ? QCoreApplication::applicationName() : caption, text,
                    QMessageBox::Ok, parent);
    box.exec();
}

bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon,
                    caption.isNull() ? QCoreApplication::applicationName() : caption, text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
