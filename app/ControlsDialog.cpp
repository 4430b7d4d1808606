/*
 * Lays out the table of controls as a two-column grid, each control in bold with its effect beside
 * it, in table order above a Close button. The labels are children of the dialog and are deleted
 * with it.
 */
#include "app/ControlsDialog.h"

#include "app/Resource.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

CControlsDialog::CControlsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Controls"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    int row = 0;
    for (const ControlEntry& entry : OrvaneControls()) {
        auto* control = new QLabel(QString::fromUtf8(entry.control), this);
        QFont bold = control->font();
        bold.setBold(true);
        control->setFont(bold);
        grid->addWidget(control, row, 0);
        grid->addWidget(new QLabel(QString::fromUtf8(entry.effect), this), row, 1);
        ++row;
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so its click arrives as rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
