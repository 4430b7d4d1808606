#include "framework/MessageBox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QShowEvent>

namespace {

// A window manager places a new window where it likes, often not over the window it
// belongs to; so the box puts itself there once its size is known, which is when it is
// shown. Its frame is taken to be as thick as its parent's, which the window manager
// drew the same way.
class CCentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const QWidget* owner = parentWidget() == nullptr ? nullptr : parentWidget()->window();
        if (owner == nullptr || !owner->isVisible()) {
            return;
        }
        const QRect ownerFrame = owner->frameGeometry();
        const QRect ownerClient = owner->geometry();
        const QPoint frameTopLeft = ownerClient.topLeft() - ownerFrame.topLeft();
        const QSize frameSize = size() + ownerFrame.size() - ownerClient.size();
        // Not yet mapped, the box has no frame, so move() places its client area.
        move(ownerFrame.center() - QPoint(frameSize.width() / 2, frameSize.height() / 2) +
             frameTopLeft);
    }
};

} // namespace

void MessageBox(QWidget* parent, const QString& text, const QString& caption) {
    CCentredMessageBox box(QMessageBox::NoIcon,
                           caption.isNull() ? QCoreApplication::applicationName() : caption, text,
                           QMessageBox::Ok, parent);
    box.exec();
}

bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) {
    CCentredMessageBox box(QMessageBox::NoIcon,
                           caption.isNull() ? QCoreApplication::applicationName() : caption, text,
                           QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
