/*
 * Keeps four number fields that describe one display window in step and hands each valid window to
 * the caller's preview function. An edit to the ends recomputes level and width through FromEnds,
 * an edit to level or width recomputes the ends through FromLevelAndWidth, and both finish in
 * Preview. While one of them writes to the fields, m_updating keeps those changes from starting
 * another round. The ends are what counts: Window reads them alone.
 */
#include "app/ContrastDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr double kLargestValue = 1e9;

QDoubleSpinBox* ValueField(QWidget* parent, const QString& name, double value) {
    auto* field = new QDoubleSpinBox(parent);
    field->setObjectName(name);
    field->setDecimals(3);
    field->setRange(-kLargestValue, kLargestValue);
    // A number reaches the preview when it is committed or stepped, not after each typed digit:
    // typing 250 does not show 2 and 25 on the way.
    field->setKeyboardTracking(false);
    field->setValue(value);
    return field;
}

} // namespace

CContrastDialog::CContrastDialog(QWidget* parent, const DisplayWindow& initial,
                                 DisplayWindow imageRange,
                                 std::function<void(const DisplayWindow&)> preview,
                                 std::function<void()> restore)
    : QDialog(parent), m_preview(std::move(preview)), m_restore(std::move(restore)) {
    setWindowTitle(tr("Brightness/Contrast"));
    auto* layout = new QVBoxLayout(this);
    auto* range = new QLabel(tr("Values in this image: %1 \u2026 %2")
                                 .arg(imageRange.minimum, 0, 'g', 6)
                                 .arg(imageRange.maximum, 0, 'g', 6),
                             this);
    range->setObjectName(QStringLiteral("imageRange"));
    layout->addWidget(range);

    auto* form = new QFormLayout;
    m_minimum = ValueField(this, QStringLiteral("minimum"), initial.minimum);
    m_maximum = ValueField(this, QStringLiteral("maximum"), initial.maximum);
    m_level = ValueField(this, QStringLiteral("level"),
                         (static_cast<double>(initial.minimum) + initial.maximum) / 2.0);
    m_width = ValueField(this, QStringLiteral("width"),
                         static_cast<double>(initial.maximum) - initial.minimum);
    // A negative width is raised to zero, so ends in the wrong order show a width of 0.
    m_width->setMinimum(0.0);
    form->addRow(tr("Black at (minimum):"), m_minimum);
    form->addRow(tr("White at (maximum):"), m_maximum);
    form->addRow(tr("Level (middle):"), m_level);
    form->addRow(tr("Width:"), m_width);
    layout->addLayout(form);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    layout->addWidget(m_problem);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    const auto ends = [this] { FromEnds(); };
    const auto levelAndWidth = [this] { FromLevelAndWidth(); };
    // Connected only now, when the fields have their starting values and m_problem and the buttons
    // exist, so opening the dialog previews nothing.
    connect(m_minimum, &QDoubleSpinBox::valueChanged, this, ends);
    connect(m_maximum, &QDoubleSpinBox::valueChanged, this, ends);
    connect(m_level, &QDoubleSpinBox::valueChanged, this, levelAndWidth);
    connect(m_width, &QDoubleSpinBox::valueChanged, this, levelAndWidth);
    // Covers the Cancel button and Escape alike; without a preview there is nothing to put back.
    connect(this, &QDialog::rejected, this, [this] {
        if (m_previewed && m_restore) {
            m_restore();
        }
    });
}

DisplayWindow CContrastDialog::Window() const {
    return DisplayWindow{static_cast<float>(m_minimum->value()),
                         static_cast<float>(m_maximum->value())};
}

// Ends of 20 and 100 give level 60 and width 80. Preview runs once, after both are set.
void CContrastDialog::FromEnds() {
    if (m_updating) {
        return;
    }
    m_updating = true;
    m_level->setValue((m_minimum->value() + m_maximum->value()) / 2.0);
    m_width->setValue(m_maximum->value() - m_minimum->value());
    m_updating = false;
    Preview();
}

// Level 60 and width 80 give ends of 20 and 100. Without m_updating, moving the minimum would run
// FromEnds and change level and width before the maximum is worked out.
void CContrastDialog::FromLevelAndWidth() {
    if (m_updating) {
        return;
    }
    m_updating = true;
    m_minimum->setValue(m_level->value() - m_width->value() / 2.0);
    m_maximum->setValue(m_level->value() + m_width->value() / 2.0);
    m_updating = false;
    Preview();
}

void CContrastDialog::Preview() {
    const DisplayWindow window = Window();
    QPushButton* ok = findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // The test is on the floats from Window, so ends that differ only beyond float precision, such
    // as 16777216 and 16777216.5, are refused too. A refused window leaves the last valid one on
    // screen.
    if (!(window.minimum < window.maximum)) {
        m_problem->setText(tr("The minimum must be below the maximum."));
        ok->setEnabled(false);
        return;
    }
    m_problem->clear();
    ok->setEnabled(true);
    if (m_preview) {
        m_preview(window);
        m_previewed = true;
    }
}
