#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for: no argument is File New, one file argument opens
// that file. --version and --help print and end the program.
struct CCommandLineInfo {
    enum class Shell { FileNew, FileOpen, PrintVersion, PrintHelp, Error };
    Shell m_nShellCommand = Shell::FileNew;
    QString m_strFileName;
    // For PrintHelp, PrintVersion and Error: what to print.
    QString m_output;

    // Parses `arguments` (the program's name first); `versionText` is what
    // --version prints. Needs no QCoreApplication.
    void Parse(const QStringList& arguments, const QString& versionText);
    // True when the program only prints m_output and ends (help, version, a command
    // line it cannot carry out), so it can decide that before it needs a display.
    bool PrintsAndStops() const;
    // How a program that printed and stopped ends: 2 for Error, else 0.
    int ExitStatus() const;
};
