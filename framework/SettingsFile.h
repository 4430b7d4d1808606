#pragma once

// The settings file is read by Qt's own open(), which waits for ever on a FIFO and
// takes a file of any size whole; whatever sits at its path may be hostile (a FIFO, a
// link to /dev/zero, a file of gigabytes). So the file is looked at first, without
// blocking: a settings file that is not a regular file of at most kMostSettingsBytes
// is not read, and the program keeps its settings for the session in a private
// folder instead, leaving the file as it is.

#include <QString>

inline constexpr qint64 kMostSettingsBytes = qint64{1} << 20;

// Why the file at `path` cannot be read as settings, in words that follow its quoted
// name, or an empty string when it can (or does not exist: Qt then creates it).
// Never blocks.
QString SettingsFileProblem(const QString& path);

// The user's settings files for the organisation and application names in force: the
// application's and the organisation's, which Qt reads as a fallback.
QStringList UserSettingsFiles();
