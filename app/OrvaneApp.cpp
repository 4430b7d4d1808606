#include "app/OrvaneApp.h"

#include "app/AboutDialog.h"
#include "app/MainFrame.h"
#include "app/OrvaneDoc.h"
#include "OrvaneVersion.h"
#include "app/Resource.h"
#include "app/ViewCommands.h"
#include "framework/FileDialog.h"
#include "framework/MessageBox.h"
#include "framework/WaitCursor.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"
#include "renderer/support/WisdomLocation.h"
#include "view/OrvaneView.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

const QString kFileFilter = QStringLiteral("Dat Files (*.dat)|*.dat|All Files (*.*)|*.*||");

// Shows a message in the status bar for its lifetime, then the idle message again.
class CStatusMessage {
public:
    CStatusMessage(CMainFrame* frame, const QString& text) : m_frame(frame) {
        if (m_frame != nullptr) {
            m_frame->SetMessageText(text);
        }
    }
    ~CStatusMessage() {
        if (m_frame != nullptr) {
            m_frame->SetMessageText(QString());
        }
    }
    CStatusMessage(const CStatusMessage&) = delete;
    CStatusMessage& operator=(const CStatusMessage&) = delete;

private:
    CMainFrame* m_frame;
};

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    if (!text.endsWith(QLatin1Char('\n'))) {
        std::fputc('\n', stream);
    }
}

} // namespace

COrvaneApp::COrvaneApp() : CAppBase(OrvaneResources()) {
    Router().SetHandler(ID_APP_ABOUT, [this] { OnAppAbout(); });
    Router().SetHandler(ID_FILE_NEW, [this] { OnFileNew(); });
    Router().SetHandler(ID_FILE_OPEN, [this] { OnFileOpen(); });
    RegisterViewCommands(*this);
    RegisterContrastCommands(*this);
    RegisterExportCommands(*this);
}

bool COrvaneApp::InitInstance() {
    SetRegistryKey(QStringLiteral("Local AppWizard-Generated Applications"));
    LoadStdProfileSettings(4);
    ConfigureRenderer();
    AddDocTemplate(std::make_unique<CSingleDocTemplate>(CSingleDocTemplate{
        IDR_MAINFRAME,
        [] { return std::make_unique<COrvaneDoc>(); },
        [] { return std::make_unique<CMainFrame>(); },
        [] { return std::make_unique<COrvaneView>(); },
    }));

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo, VersionText());
    switch (cmdInfo.m_nShellCommand) {
    case CCommandLineInfo::Shell::PrintVersion:
    case CCommandLineInfo::Shell::PrintHelp:
        Print(stdout, cmdInfo.m_output);
        return false;
    case CCommandLineInfo::Shell::Error:
        Print(stderr, cmdInfo.m_output);
        return false;
    default:
        break;
    }
    if (!ProcessShellCommand(cmdInfo)) {
        return false;
    }
    ApplyViewSettings(*this);
    MainFrame()->showMaximized();
    return true;
}

void COrvaneApp::ConfigureRenderer() {
    constexpr int kMostThreads = 1024;
    QSettings settings;
    const int threads = settings.value(QStringLiteral("Settings/Threads"), 0).toInt();
    g_renderer.SetThreadCount(std::clamp(threads, 0, kMostThreads));
    g_renderer.SetWisdomPath(DefaultWisdomPath());
}

void COrvaneApp::OnAppAbout() {
    CAboutDialog aboutDlg(MainFrame());
    aboutDlg.DoModal();
}

void COrvaneApp::OnFileOpen() {
    CFileDialog dialog(true, QString(), QString(), CFileDialog::OFN_HIDEREADONLY, kFileFilter,
                       MainFrame());
    if (dialog.DoModal() != IDOK) {
        return;
    }
    OpenDocumentFile(dialog.GetPathName());
}

bool COrvaneApp::OpenDocumentFile(const QString& path) {
    g_noVolume = false;

    bool loaded = false;
    QString failure;
    {
        CWaitCursor wait;
        const CStatusMessage loading(Frame(),
                                     QCoreApplication::translate("COrvaneApp", "Loading %1\u2026")
                                         .arg(QFileInfo(path).fileName()));
        try {
            g_renderer.OpenVolume(std::filesystem::path(QFile::encodeName(path).toStdString()));
            g_renderer.DrawImage();
            loaded = true;
        } catch (const VolumeLoadError& error) {
            failure = QString::fromUtf8(error.what());
        }
    }

    if (View() != nullptr) {
        View()->Invalidate();
    }
    if (!loaded) {
        // The renderer holds no volume now: the view is black and the mouse rests
        // until a volume loads, and nothing may name the file that failed.
        g_noVolume = true;
        if (Document() != nullptr) {
            Document()->OnNewDocument();
        }
        RemoveFromRecentFileList(path);
        MessageBox(MainFrame(), failure);
        return false;
    }
    if (Document() != nullptr) {
        Document()->SetPathName(QFileInfo(path).absoluteFilePath());
    }
    AddToRecentFileList(path);
    return true;
}

CMainFrame* COrvaneApp::Frame() const {
    return static_cast<CMainFrame*>(MainFrame());
}

COrvaneView* COrvaneApp::View() const {
    CFrameBase* frame = MainFrame();
    return frame == nullptr ? nullptr : static_cast<COrvaneView*>(frame->View());
}

std::optional<int> COrvaneApp::PrintInformation(const QStringList& arguments) {
    CCommandLineInfo info;
    info.Parse(arguments, VersionText());
    if (!info.PrintsAndStops()) {
        return std::nullopt;
    }
    Print(info.m_nShellCommand == CCommandLineInfo::Shell::Error ? stderr : stdout, info.m_output);
    return info.ExitStatus();
}

QString COrvaneApp::VersionText() {
    const VersionBlock& block = OrvaneVersionBlock();
    QString text;
    QTextStream out(&text);
    out << OrvaneResources().String(AFX_IDS_APP_TITLE) << ' ' << ORVANE_VERSION_STRING << '\n';
    for (int i = 0; i < block.stringCount; ++i) {
        if (*block.strings[i].value != '\0') {
            out << block.strings[i].key << ": " << block.strings[i].value << '\n';
        }
    }
    return text;
}
