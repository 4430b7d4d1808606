#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QSpinBox;

// File, Export Turntable: how many frames make the full turn, about which screen
// axis, and the folder the numbered frames go into. OK creates a folder that does not
// exist yet; when it cannot, or the name is not a folder's, the dialog says why and
// stays open with what was typed.
class CTurntableDialog : public QDialog {
public:
    enum class Axis { Vertical, Horizontal };

    CTurntableDialog(QWidget* parent, const QString& folder);

    int Frames() const;
    Axis TurnAxis() const;
    QString Folder() const;

    void accept() override;

private:
    QSpinBox* m_frames;
    QComboBox* m_axis;
    QLineEdit* m_folder;
};
