#pragma once

#include <QDialog>

// Help, Controls: every mouse and key control of the viewer in one small window,
// from the resources' table of controls.
class CControlsDialog : public QDialog {
public:
    explicit CControlsDialog(QWidget* parent);
};
