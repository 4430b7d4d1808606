/*
 * Keeps a bounded list of file paths, newest first, and moves it to and from the settings. Adding
 * and removing both normalise the path first, so they compare like with like, while reading takes
 * the stored spelling as it is. Changes reach the settings only through WriteList.
 */
#include "framework/RecentFileList.h"

#include "framework/FileNames.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const QString kGroup = QStringLiteral("Recent File List");

QString Key(int index) {
    return QStringLiteral("File%1").arg(index + 1);
}

// One spelling per file, so the same file never appears twice.
QString Normalised(const QString& path) {
    // Links are not resolved, so a link and its target stay two entries. A relative path is taken
    // from the working folder at the time of the call.
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

void CRecentFileList::ReadList(QSettings& settings) {
    m_entries.clear();
    settings.beginGroup(kGroup);
    for (int i = 0; i < m_maxEntries; ++i) {
        const QVariant value = settings.value(Key(i));
        // The stored type tells the two forms written by WriteList apart: bytes are decoded, text
        // is used directly.
        const QString path = value.typeId() == QMetaType::QByteArray
                                 ? DecodeFileName(value.toByteArray())
                                 : value.toString();
        if (!path.isEmpty() && !m_entries.contains(path)) {
            m_entries.append(path);
        }
    }
    settings.endGroup();
}

void CRecentFileList::WriteList(QSettings& settings) const {
    settings.beginGroup(kGroup);
    for (int i = 0; i < m_maxEntries; ++i) {
        if (i < m_entries.size()) {
            // A name that is not UTF-8 is kept as its bytes; text could not hold them.
            const QByteArray bytes = EncodeFileName(m_entries[i]);
            if (QString::fromUtf8(bytes) == m_entries[i]) {
                settings.setValue(Key(i), m_entries[i]);
            } else {
                settings.setValue(Key(i), bytes);
            }
        } else {
            settings.remove(Key(i));
        }
    }
    settings.endGroup();
}

void CRecentFileList::Add(const QString& path) {
    const QString entry = Normalised(path);
    // Removing first turns a repeated path into a move: with [a, b, c], adding c gives [c, a, b].
    m_entries.removeAll(entry);
    m_entries.prepend(entry);
    while (m_entries.size() > m_maxEntries) {
        m_entries.removeLast();
    }
}

void CRecentFileList::Remove(const QString& path) {
    m_entries.removeAll(Normalised(path));
}
