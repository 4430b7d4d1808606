/*
 * Turns a dialog template into a fixed-size Qt dialog. The constructor looks the template up,
 * converts its rectangles from dialog units to pixels and creates child widgets, which the dialog
 * owns as their parent. The OK and Cancel buttons end the dialog through accept and reject, and
 * DoModal translates that outcome back into an id. Positions are computed once, with the font in
 * force during construction.
 */
#include "framework/TemplateDialog.h"

#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <stdexcept>

namespace {

const DialogTemplate& Find(std::uint32_t id, const ResourceTables& resources) {
    const DialogTemplate* found = resources.Dialog(id);
    if (found == nullptr) {
        throw std::invalid_argument("no dialog template " + std::to_string(id));
    }
    return *found;
}

} // namespace

CDialog::CDialog(std::uint32_t templateId, const ResourceTables& resources, QWidget* parent)
    // Caption and close button only: a dialog frame neither resizes nor minimises.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    const DialogTemplate& dialog = Find(templateId, resources);
    setWindowTitle(QString::fromUtf8(dialog.caption));
    setFixedSize(MapDialogRect(QRect(QPoint(0, 0), dialog.size)).size());
    for (const DialogControl& control : dialog.controls) {
        const QRect rect = MapDialogRect(control.rect);
        switch (control.kind) {
        case DialogControl::Kind::Icon: {
            auto* label = new QLabel(this);
            // A static icon shows at its natural size from its top-left corner.
            const QIcon icon = resources.Icon(control.iconId);
            label->setPixmap(icon.pixmap(QSize(32, 32)));
            // Only the corner of the mapped rectangle counts here; the template's width and height
            // for an icon have no effect.
            label->setGeometry(QRect(rect.topLeft(), QSize(32, 32)));
            break;
        }
        case DialogControl::Kind::Text: {
            auto* label = new QLabel(QString::fromUtf8(control.text), this);
            // QLabel would otherwise guess the format and could render text that looks like markup
            // as rich text.
            label->setTextFormat(Qt::PlainText);
            // The label gets half its height again at the bottom: 16 pixels become 24. Top
            // alignment keeps the text where the template put it.
            label->setGeometry(rect.adjusted(0, 0, 0, rect.height() / 2));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            break;
        }
        case DialogControl::Kind::Button: {
            auto* button = new QPushButton(QString::fromUtf8(control.text), this);
            button->setGeometry(rect);
            button->setDefault(control.isDefault);
            // Push buttons in a QDialog are auto-default unless told otherwise, and would then
            // become the default on gaining focus.
            button->setAutoDefault(control.isDefault);
            if (control.id == IDOK) {
                QObject::connect(button, &QPushButton::clicked, this, &QDialog::accept);
            } else if (control.id == IDCANCEL) {
                QObject::connect(button, &QPushButton::clicked, this, &QDialog::reject);
            }
            break;
        }
        case DialogControl::Kind::Edit: {
            auto* edit = new QLineEdit(QString::fromUtf8(control.text), this);
            edit->setGeometry(rect);
            edit->setEnabled(!control.disabled);
            break;
        }
        case DialogControl::Kind::UpDown: {
            auto* arrows = new QScrollBar(Qt::Vertical, this);
            arrows->setGeometry(rect);
            arrows->setEnabled(!control.disabled);
            break;
        }
        }
    }
}

int CDialog::DoModal() {
    // Closing the window or pressing Escape rejects the dialog too, so both give IDCANCEL.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

QRect CDialog::MapDialogRect(const QRect& units) const {
    // The classic base units: the average width of the Latin letters and the line
    // height of the dialog's font.
    const QFontMetrics metrics(font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters divided by 26 give twice the average width; adding 1 before halving rounds
    // it. An advance of 338 gives 13, then 7.
    const int baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    const int baseY = metrics.height();
    // Multiplying before dividing keeps the fraction until the end: with baseX 7, 30 units give
    // 210 / 4 = 52 pixels, where 30 / 4 * 7 would give 49.
    return {units.x() * baseX / 4, units.y() * baseY / 8, units.width() * baseX / 4,
            units.height() * baseY / 8};
}
