#pragma once

#include "renderer/Contrast.h"

#include <QDialog>

#include <functional>

class QDoubleSpinBox;
class QLabel;

// Image, Brightness/Contrast: the display window as minimum and maximum or as level
// (its middle) and width, the range of the current image beside it, and every change
// shown at once through `preview`. Cancel puts the contrast back as it was.
class CContrastDialog : public QDialog {
public:
    // `initial` is the window the fields start with; `imageRange` the smallest and
    // largest real part of the image on screen. `preview` gets every valid window the
    // fields give; `restore` runs when the dialog is cancelled after a preview.
    CContrastDialog(QWidget* parent, const DisplayWindow& initial, DisplayWindow imageRange,
                    std::function<void(const DisplayWindow&)> preview,
                    std::function<void()> restore);

    DisplayWindow Window() const;

private:
    void FromEnds();
    void FromLevelAndWidth();
    void Preview();

    QDoubleSpinBox* m_minimum;
    QDoubleSpinBox* m_maximum;
    QDoubleSpinBox* m_level;
    QDoubleSpinBox* m_width;
    QLabel* m_problem;
    std::function<void(const DisplayWindow&)> m_preview;
    std::function<void()> m_restore;
    bool m_previewed = false;
    bool m_updating = false;
};
