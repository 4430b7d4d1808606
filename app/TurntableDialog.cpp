/*
 * Builds the form for a turntable export and lets OK close it only when the typed folder exists or
 * could be created. OK leads to the overridden accept, which checks the folder text and either
 * shows a message and returns, or hands over to QDialog::accept. The getters read the widgets
 * directly, so they can still be called after the dialog has closed, while the object lives.
 */
#include "app/TurntableDialog.h"

#include "framework/MessageBox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int kDefaultFrames = 36;
constexpr int kMostFrames = 3600;

} // namespace

CTurntableDialog::CTurntableDialog(QWidget* parent, const QString& folder) : QDialog(parent) {
    setWindowTitle(tr("Export Turntable"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_frames = new QSpinBox(this);
    m_frames->setObjectName(QStringLiteral("frames"));
    // The spin box holds typed values to this range too, so Frames() stays within 2 to 3600.
    m_frames->setRange(2, kMostFrames);
    m_frames->setValue(kDefaultFrames);
    form->addRow(tr("Frames in the full turn:"), m_frames);
    m_axis = new QComboBox(this);
    m_axis->setObjectName(QStringLiteral("axis"));
    // The order matters: TurnAxis takes index 1 as horizontal and anything else as vertical.
    m_axis->addItem(tr("Vertical screen axis"));
    m_axis->addItem(tr("Horizontal screen axis"));
    form->addRow(tr("Turn about:"), m_axis);

    auto* folderRow = new QHBoxLayout;
    m_folder = new QLineEdit(folder, this);
    m_folder->setObjectName(QStringLiteral("folder"));
    m_folder->setMinimumWidth(m_folder->fontMetrics().averageCharWidth() * 48);
    auto* browse = new QPushButton(tr("Browse\u2026"), this);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);
    form->addRow(tr("Folder:"), folderRow);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The call through this member pointer is virtual, so the override below runs, not QDialog's
    // own accept.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(browse, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, tr("Folder for the frames"), m_folder->text());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // Cancelling leaves the typed text alone. A chosen folder only fills the field; it is
        // checked on OK like a typed one.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            m_folder->setText(dialog.selectedFiles().front());
        }
    });
}

int CTurntableDialog::Frames() const {
    return m_frames->value();
}

CTurntableDialog::Axis CTurntableDialog::TurnAxis() const {
    return m_axis->currentIndex() == 1 ? Axis::Horizontal : Axis::Vertical;
}

QString CTurntableDialog::Folder() const {
    return m_folder->text();
}

void CTurntableDialog::accept() {
    const QString folder = Folder();
    const QString shown = QDir::toNativeSeparators(folder);
    const QFileInfo info(folder);
    // Trimmed for this test only: the checks below and Folder() use the text as typed.
    if (folder.trimmed().isEmpty()) {
        MessageBox(this, tr("Type the folder the frames go into."));
        return;
    }
    // An existing file of that name is refused here, so mkpath below is tried only for a path that
    // does not exist.
    if (info.exists() && !info.isDir()) {
        MessageBox(this, tr("\"%1\" is not a folder: choose a folder for the frames.").arg(shown));
        return;
    }
    // mkpath creates missing parent folders as well, so a nested new path is accepted.
    if (!info.exists() && !QDir().mkpath(folder)) {
        MessageBox(this, tr("The folder \"%1\" cannot be created: choose another one.").arg(shown));
        return;
    }
    QDialog::accept();
}
