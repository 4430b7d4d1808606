#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// The most recently opened files, newest first, without duplicates, at most a fixed
// number. Kept in the settings as group "Recent File List", keys File1, File2, ...
class CRecentFileList {
public:
    explicit CRecentFileList(int maxEntries) : m_maxEntries(maxEntries) {}

    void ReadList(QSettings& settings);
    // Writes every key up to the maximum; keys of missing entries are removed.
    void WriteList(QSettings& settings) const;

    // Puts `path` first (absolute, as given), dropping the oldest beyond the maximum.
    void Add(const QString& path);
    void Remove(const QString& path);

    const QStringList& Entries() const { return m_entries; }
    int MaxEntries() const { return m_maxEntries; }

private:
    int m_maxEntries;
    QStringList m_entries;
};
