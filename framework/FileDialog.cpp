#include "framework/FileDialog.h"

#include "framework/FileNames.h"
#include "framework/StandardIds.h"

#include <QFileDialog>

namespace {

// Qt's dialog checks that a file to open exists under the name it decoded, which has
// lost the bytes of a name that is not UTF-8; such a name is found in its folder here
// and accepted with every byte.
class CKeepBytesFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (fileMode() == ExistingFile && files.size() == 1) {
            const QString resolved = ResolveLossyFileName(files.front());
            if (resolved != files.front()) {
                m_resolved = resolved;
                // Past QFileDialog's own check, which would refuse the lossy name.
                QDialog::accept(); // NOLINT(bugprone-parent-virtual-call)
                return;
            }
        }
        QFileDialog::accept();
    }

    // The file chosen, with its bytes.
    QString Chosen() const { return m_resolved.isEmpty() ? selectedFiles().front() : m_resolved; }

private:
    QString m_resolved;
};

} // namespace

QStringList ConvertFileFilter(const QString& filter) {
    QStringList parts = filter.split(QLatin1Char('|'));
    // Drop the empty fields that "||" leaves at the end.
    while (!parts.isEmpty() && parts.back().isEmpty()) {
        parts.removeLast();
    }
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        // The name usually repeats the patterns in brackets; Qt reads patterns from
        // there, so ours replace them.
        const qsizetype bracket = name.lastIndexOf(QLatin1Char('('));
        if (bracket > 0 && name.endsWith(QLatin1Char(')'))) {
            name = name.left(bracket).trimmed();
        }
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QStringLiteral("*.*")) {
                pattern = QStringLiteral("*");
            }
        }
        result.append(QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' '))));
    }
    return result;
}

CFileDialog::CFileDialog(bool openMode, const QString& defaultExtension, const QString& fileName,
                         unsigned flags, const QString& filter, QWidget* parent)
    : m_openMode(openMode), m_defaultExtension(defaultExtension), m_fileName(fileName),
      m_flags(flags), m_filters(ConvertFileFilter(filter)), m_parent(parent) {}

int CFileDialog::DoModal() {
    CKeepBytesFileDialog dialog(m_parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(m_openMode ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(!m_openMode                         ? QFileDialog::AnyFile
                       : (m_flags & OFN_PICKFOLDERS) != 0u ? QFileDialog::Directory
                                                           : QFileDialog::ExistingFile);
    if ((m_flags & OFN_PICKFOLDERS) != 0u) {
        dialog.setOption(QFileDialog::ShowDirsOnly);
    }
    if (!m_defaultExtension.isEmpty()) {
        dialog.setDefaultSuffix(m_defaultExtension);
    }
    dialog.setNameFilters(m_filters);
    if (!m_filters.isEmpty()) {
        const bool listed = m_filterIndex >= 0 && m_filterIndex < m_filters.size();
        dialog.selectNameFilter(m_filters[listed ? m_filterIndex : 0]);
    }
    if (!m_initialFolder.isEmpty()) {
        dialog.setDirectory(m_initialFolder);
    }
    if (!m_fileName.isEmpty()) {
        dialog.selectFile(m_fileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return IDCANCEL;
    }
    m_pathName = dialog.Chosen();
    return IDOK;
}
