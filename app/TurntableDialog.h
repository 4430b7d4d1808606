#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QSpinBox;

// File, Export Turntable: how many frames make the full turn, about which screen
// axis, and the folder the numbered frames go into.
class CTurntableDialog : public QDialog {
public:
    enum class Axis { Vertical, Horizontal };

    CTurntableDialog(QWidget* parent, const QString& folder);

    int Frames() const;
    Axis TurnAxis() const;
    QString Folder() const;

private:
    QSpinBox* m_frames;
    QComboBox* m_axis;
    QLineEdit* m_folder;
};
