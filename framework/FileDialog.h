#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Converts a filter of the form "Name (*.a)|*.a|Other|*.b;*.c||" (name and patterns
// alternating, "|" between, "||" at the end) to Qt's name filters. A "*.*" pattern
// becomes "*", which also matches names without an extension.
QStringList ConvertFileFilter(const QString& filter);

// The file dialog of File Open and File Save: Qt's own widget dialog, so it looks
// and behaves the same on every desktop.
class CFileDialog {
public:
    // OFN_PICKFOLDERS makes the dialog choose an existing folder instead of a file.
    enum Flags : unsigned { OFN_HIDEREADONLY = 0x4, OFN_PICKFOLDERS = 0x1000000 };

    // `openMode` false makes a save dialog. `defaultExtension` and `fileName` may be
    // empty; the first filter is selected unless SetFilterIndex chooses another.
    CFileDialog(bool openMode, const QString& defaultExtension, const QString& fileName,
                unsigned flags, const QString& filter, QWidget* parent);

    // The folder the dialog shows first; by default the working folder.
    void SetInitialFolder(const QString& folder) { m_initialFolder = folder; }
    // Which of the filter's choices is selected at the start, counted from 0; a count
    // past the last leaves the first selected.
    void SetFilterIndex(int index) { m_filterIndex = index; }

    // Runs the dialog; IDOK when the user chose a file (or folder).
    int DoModal();
    // The full path of the chosen file; empty before DoModal returned IDOK.
    QString GetPathName() const { return m_pathName; }

private:
    bool m_openMode;
    QString m_defaultExtension;
    QString m_fileName;
    unsigned m_flags; // Qt's dialog has no read-only box, so OFN_HIDEREADONLY needs nothing
    QStringList m_filters;
    int m_filterIndex = 0;
    QString m_initialFolder;
    QWidget* m_parent;
    QString m_pathName;
};
