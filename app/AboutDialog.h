#pragma once

#include "framework/TemplateDialog.h"

// The about box, laid out from dialog template IDD_ABOUTBOX.
class CAboutDialog : public CDialog {
public:
    explicit CAboutDialog(QWidget* parent);
};
