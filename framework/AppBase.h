#pragma once

#include "framework/CommandLineInfo.h"
#include "framework/CommandRouter.h"
#include "framework/DocTemplate.h"
#include "framework/FrameBase.h"
#include "framework/RecentFileList.h"
#include "framework/ResourceTables.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class CDocumentBase;
class QTemporaryDir;
class CFrameBase;

// The base of an application: its settings and recent-file list, its one document
// template, the command line, and the standard commands File New, Exit and the
// recent-file entries. A QApplication must exist for the object's whole life.
class CAppBase {
public:
    explicit CAppBase(const ResourceTables& resources);
    virtual ~CAppBase();
    CAppBase(const CAppBase&) = delete;
    CAppBase& operator=(const CAppBase&) = delete;

    // Start-up; false ends the program. Called once.
    virtual bool InitInstance() = 0;
    // InitInstance, then the event loop until the main window closes. The exit code.
    int Run();

    CFrameBase* MainFrame() const { return m_pMainWnd; }
    CDocumentBase* Document() const { return m_document.get(); }
    CCommandRouter& Router() { return m_router; }
    const ResourceTables& Resources() const { return m_resources; }
    const CRecentFileList& RecentFiles() const { return m_recentFiles; }

    // File New: the first call creates document, frame and view; later calls make
    // the same document new and untitled again.
    void OnFileNew();
    // Opens `path` as the document; false when it could not be opened.
    virtual bool OpenDocumentFile(const QString& path) = 0;

    // Change the recent-file list; the settings are written at once.
    void AddToRecentFileList(const QString& path);
    void RemoveFromRecentFileList(const QString& path);

    // Why the user's settings file is not used this session (see SettingsFile.h), or
    // an empty string.
    const QString& SettingsProblem() const { return m_settingsProblem; }

    // What the command line asked for.
    const CCommandLineInfo& CommandLine() const { return m_commandLine; }
    // The arguments ParseCommandLine reads, the program's name first; by default
    // the process's own.
    void SetArguments(const QStringList& arguments) { m_arguments = arguments; }

protected:
    // Settings go to the user's configuration under `company` and the name from
    // string AFX_IDS_APP_TITLE; when that file cannot be read safely, to a private
    // folder for the session (SettingsProblem says why).
    void SetRegistryKey(const QString& company);
    // Reads the recent-file list, of at most `maxRecentFiles` entries.
    void LoadStdProfileSettings(int maxRecentFiles);
    // Writes the recent-file list when it differs from what was last read or written.
    void SaveStdProfileSettings();
    void AddDocTemplate(std::unique_ptr<CSingleDocTemplate> docTemplate);
    void ParseCommandLine(CCommandLineInfo& info, const QString& versionText);
    // Carries out the command line: File New, and for a file argument File New and
    // then, once the view has been drawn, OpenDocumentFile. False ends the program.
    bool ProcessShellCommand(const CCommandLineInfo& info);

    // Closes the main window and ends the event loop.
    void OnAppExit();

private:
    bool CreateDocumentFrameAndView();
    void OnOpenRecentFile(int index);
    void OnMainFrameClosed();
    void ShowRecentFiles();

    const ResourceTables& m_resources;
    CCommandRouter m_router;
    CRecentFileList m_recentFiles{0};
    bool m_settingsLoaded = false;
    QStringList m_savedRecentFiles;
    std::unique_ptr<QTemporaryDir> m_privateSettings;
    QString m_settingsProblem;
    std::unique_ptr<CSingleDocTemplate> m_docTemplate;
    std::unique_ptr<CDocumentBase> m_document;
    QPointer<CFrameBase> m_pMainWnd;
    QPointer<CFrameBase> m_closingFrame;
    CCommandLineInfo m_commandLine;
    QStringList m_arguments;
};
