#include "framework/AppBase.h"

#include "framework/FileNames.h"
#include "framework/SettingsFile.h"

#include "framework/DocumentBase.h"
#include "framework/FrameBase.h"
#include "framework/ViewBase.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

CAppBase::CAppBase(const ResourceTables& resources)
    : m_resources(resources), m_arguments(QCoreApplication::arguments()) {
    m_router.SetHandler(ID_APP_EXIT, [this] { OnAppExit(); });
}

CAppBase::~CAppBase() {
    if (m_pMainWnd != nullptr) {
        OnMainFrameClosed();
    }
    // The frame refers to this object's router; it must not outlive it.
    delete m_closingFrame.data();
}

int CAppBase::Run() {
    if (!InitInstance()) {
        return m_commandLine.ExitStatus();
    }
    return QCoreApplication::exec();
}

void CAppBase::SetRegistryKey(const QString& company) {
    QCoreApplication::setOrganizationName(company);
    QCoreApplication::setApplicationName(m_resources.String(AFX_IDS_APP_TITLE));
    for (const QString& file : UserSettingsFiles()) {
        const QString problem = SettingsFileProblem(file);
        if (problem.isEmpty()) {
            continue;
        }
        // Qt reads nothing from an empty folder of our own and writes only there.
        m_privateSettings = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_privateSettings->path());
        m_settingsProblem =
            QStringLiteral("The settings file \"%1\" %2; the settings are not "
                           "read, and changes are kept only until the program ends.")
                .arg(QDir::toNativeSeparators(file), problem);
        return;
    }
}

void CAppBase::LoadStdProfileSettings(int maxRecentFiles) {
    m_recentFiles = CRecentFileList(maxRecentFiles);
    QSettings settings;
    m_recentFiles.ReadList(settings);
    m_savedRecentFiles = m_recentFiles.Entries();
    m_settingsLoaded = true;
    for (int i = 0; i < maxRecentFiles; ++i) {
        m_router.SetHandler(ID_FILE_MRU_FILE1 + static_cast<CommandId>(i),
                            [this, i] { OnOpenRecentFile(i); });
    }
}

void CAppBase::SaveStdProfileSettings() {
    // Unchanged, the list is on disk already: writing it again would only wait for the
    // disk, at exit most of all.
    if (!m_settingsLoaded || m_recentFiles.Entries() == m_savedRecentFiles) {
        return;
    }
    QSettings settings;
    m_recentFiles.WriteList(settings);
    settings.sync();
    m_savedRecentFiles = m_recentFiles.Entries();
}

void CAppBase::AddDocTemplate(std::unique_ptr<CSingleDocTemplate> docTemplate) {
    m_docTemplate = std::move(docTemplate);
}

void CAppBase::ParseCommandLine(CCommandLineInfo& info, const QString& versionText) {
    info.Parse(m_arguments, versionText);
    m_commandLine = info;
}

bool CAppBase::ProcessShellCommand(const CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::Shell::FileNew:
        OnFileNew();
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::Shell::FileOpen: {
        OnFileNew();
        CFrameBase* frame = m_pMainWnd;
        CViewBase* view = frame == nullptr ? nullptr : frame->View();
        if (view == nullptr) {
            return false;
        }
        // Opening draws into the view, which can only happen once it is on screen. The
        // rest of the window is painted first, at the size it has by then: the loading
        // keeps the event loop busy, and the menus and bars are to be seen meanwhile.
        const QString path = info.m_strFileName;
        view->RunAfterFirstDraw([this, path] {
            if (m_pMainWnd != nullptr) {
                m_pMainWnd->repaint();
                // Sent to the window system now, not when the event loop next waits.
                QGuiApplication::sync();
            }
            OpenDocumentFile(path);
        });
        return true;
    }
    case CCommandLineInfo::Shell::PrintVersion:
    case CCommandLineInfo::Shell::PrintHelp:
    case CCommandLineInfo::Shell::Error:
        return false;
    }
    return false;
}

void CAppBase::OnFileNew() {
    if (m_document == nullptr) {
        if (!CreateDocumentFrameAndView()) {
            return;
        }
    }
    m_document->OnNewDocument();
}

bool CAppBase::CreateDocumentFrameAndView() {
    if (m_docTemplate == nullptr) {
        return false;
    }
    std::unique_ptr<CDocumentBase> document = m_docTemplate->createDocument();
    std::unique_ptr<CFrameBase> frame = m_docTemplate->createFrame();
    if (document == nullptr || frame == nullptr) {
        return false;
    }
    FrameContext context;
    context.resources = &m_resources;
    context.router = &m_router;
    context.resourceId = m_docTemplate->resourceId;
    context.createView = m_docTemplate->createView;
    context.title = m_resources.DocumentField(m_docTemplate->resourceId, 0);
    if (!frame->LoadFrame(context)) {
        return false;
    }
    m_document = std::move(document);
    CFrameBase* mainFrame = frame.release();
    m_pMainWnd = mainFrame;
    mainFrame->SetCloseListener([this] { OnMainFrameClosed(); });
    m_document->SetTitleListener(
        [mainFrame](const QString& title) { mainFrame->OnUpdateFrameTitle(title); });
    ShowRecentFiles();
    return true;
}

void CAppBase::AddToRecentFileList(const QString& path) {
    m_recentFiles.Add(path);
    ShowRecentFiles();
    // Written at once: a session that ends the program with a signal would lose it.
    SaveStdProfileSettings();
}

void CAppBase::RemoveFromRecentFileList(const QString& path) {
    m_recentFiles.Remove(path);
    ShowRecentFiles();
    SaveStdProfileSettings();
}

void CAppBase::ShowRecentFiles() {
    if (m_pMainWnd == nullptr) {
        return;
    }
    QStringList shown;
    for (const QString& path : m_recentFiles.Entries()) {
        shown.append(DisplayFileName(QDir::toNativeSeparators(path)));
    }
    m_pMainWnd->SetRecentFileEntries(shown);
}

void CAppBase::OnOpenRecentFile(int index) {
    const QStringList& entries = m_recentFiles.Entries();
    if (index < 0 || index >= entries.size()) {
        return;
    }
    const QString path = entries[index];
    if (!OpenDocumentFile(path)) {
        // An entry that cannot be opened is of no use in the list.
        RemoveFromRecentFileList(path);
    }
}

void CAppBase::OnAppExit() {
    if (m_pMainWnd != nullptr) {
        m_pMainWnd->close();
    }
}

void CAppBase::OnMainFrameClosed() {
    CFrameBase* frame = m_pMainWnd;
    m_pMainWnd = nullptr;
    if (frame != nullptr) {
        frame->DestroyView();
        frame->hide();
        // Deleted from the event loop: this may run inside the frame's own event.
        frame->deleteLater();
        m_closingFrame = frame;
    }
    m_document.reset();
    SaveStdProfileSettings();
    QCoreApplication::quit();
}
