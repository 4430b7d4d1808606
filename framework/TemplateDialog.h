#pragma once

#include "framework/ResourceTables.h"

#include <QDialog>

// A modal dialog laid out from a dialog template: icons, texts and push buttons at
// their dialog-unit positions. A button with id IDOK accepts, IDCANCEL rejects.
class CDialog : public QDialog {
public:
    // Throws std::invalid_argument when `resources` has no dialog `templateId`.
    CDialog(std::uint32_t templateId, const ResourceTables& resources, QWidget* parent = nullptr);

    // Runs the dialog; IDOK when it was accepted, IDCANCEL otherwise.
    int DoModal();

    // Dialog units to pixels in the dialog's font.
    QRect MapDialogRect(const QRect& units) const;
};
