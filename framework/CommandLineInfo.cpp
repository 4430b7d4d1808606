/*
 * Reduces an argument list to one request plus any text to print. Parse tests its cases in order
 * and the first match returns: unreadable options, help, version, too many files, one file. With
 * no file it assigns nothing, so FileNew stands only in an object that has not been parsed into
 * before.
 */
#include "framework/CommandLineInfo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Qt names the program in its help only once a QCoreApplication exists; --help is
// answered before one does.
QString HelpText(const QCommandLineParser& parser, const QStringList& arguments) {
    // Without an application object Qt leaves this placeholder in the usage line; a first argument
    // of "/opt/bin/prog" puts "prog" there.
    QString text = parser.helpText();
    if (!arguments.isEmpty()) {
        text.replace(QStringLiteral("<executable_name>"), QFileInfo(arguments.front()).fileName());
    }
    return text;
}

} // namespace

void CCommandLineInfo::Parse(const QStringList& arguments, const QString& versionText) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::applicationName());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QCoreApplication::translate("CCommandLineInfo", "File to open."),
                                 QStringLiteral("[file]"));
    // parse() only reports failure, whereas QCommandLineParser::process() would print and exit by
    // itself.
    if (!parser.parse(arguments)) {
        m_nShellCommand = Shell::Error;
        m_output = parser.errorText() + QLatin1Char('\n') + HelpText(parser, arguments);
        return;
    }
    // Tested before the file count, so "--help a b" prints the help and ends with status 0, while
    // "a b" alone is an Error with status 2.
    if (parser.isSet(help)) {
        m_nShellCommand = Shell::PrintHelp;
        m_output = HelpText(parser, arguments);
        return;
    }
    if (parser.isSet(version)) {
        m_nShellCommand = Shell::PrintVersion;
        m_output = versionText;
        return;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        m_nShellCommand = Shell::Error;
        m_output = QCoreApplication::translate("CCommandLineInfo", "Give at most one file.\n") +
                   HelpText(parser, arguments);
        return;
    }
    if (files.size() == 1) {
        m_nShellCommand = Shell::FileOpen;
        m_strFileName = files.front();
    }
}

bool CCommandLineInfo::PrintsAndStops() const {
    return m_nShellCommand == Shell::PrintHelp || m_nShellCommand == Shell::PrintVersion ||
           m_nShellCommand == Shell::Error;
}

int CCommandLineInfo::ExitStatus() const {
    return m_nShellCommand == Shell::Error ? 2 : 0;
}
