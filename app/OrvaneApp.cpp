#include "app/OrvaneApp.h"

#include "app/AboutDialog.h"
#include "app/LoadProgress.h"
#include "app/MainFrame.h"
#include "app/OrvaneDoc.h"
#include "OrvaneVersion.h"
#include "app/Resource.h"
#include "app/ViewCommands.h"
#include "framework/FileDialog.h"
#include "framework/FileNames.h"
#include "framework/MessageBox.h"
#include "framework/WaitCursor.h"
#include "import/OpenVolumeSource.h"
#include "renderer/DatCubeSource.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"
#include "renderer/support/WisdomLocation.h"
#include "view/OrvaneView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

const QString kHighQualityKey = QStringLiteral("Settings/HighQuality");
const QString kWideFieldKey = QStringLiteral("Settings/WideField");
// .dat first and everything last, as ever; between them every format the import layer
// reads, together and one by one.
const QString kFileFilter = QStringLiteral(
    "Dat Files (*.dat)|*.dat|"
    "Volume Files|*.dat;*.nii;*.nii.gz;*.hdr;*.img;*.nrrd;*.nhdr;*.mha;*.mhd;*.tif;*.tiff;*.dcm|"
    "NIfTI Files|*.nii;*.nii.gz;*.hdr;*.img|"
    "NRRD Files|*.nrrd;*.nhdr|"
    "MetaImage Files|*.mha;*.mhd|"
    "TIFF Stacks|*.tif;*.tiff|"
    "DICOM Files|*.dcm|"
    "All Files (*.*)|*.*||");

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
    Router().SetHandler(
        ID_VIEW_HIGH_QUALITY, [this] { OnViewHighQuality(); },
        [] { return g_renderer.CurrentRenderMode() == RenderMode::Quality; });
    Router().SetHandler(
        ID_VIEW_WIDE_FIELD, [this] { OnViewWideField(); }, [] { return g_renderer.WideField(); });
    Router().SetHandler(ID_FILE_OPEN_FOLDER, [this] { OnFileOpenFolder(); });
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
    if (!SettingsProblem().isEmpty()) {
        Print(stderr, SettingsProblem());
        Frame()->SetMessageText(SettingsProblem());
    }
    return true;
}

void COrvaneApp::ConfigureRenderer() {
    constexpr int kMostThreads = 1024;
    QSettings settings;
    const int threads = settings.value(QStringLiteral("Settings/Threads"), 0).toInt();
    g_renderer.SetThreadCount(std::clamp(threads, 0, kMostThreads));
    g_renderer.SetWisdomPath(DefaultWisdomPath());
    g_renderer.SetCtConversion(
        settings.value(QStringLiteral("Settings/CtConversion"), false).toBool());
    g_renderer.SetFullResolution(
        settings.value(QStringLiteral("Settings/FullResolution"), false).toBool());
    // A change of mode reads the volume again, in whatever format it came.
    g_renderer.SetSourceOpener(OpenVolumeSource);
    // Before any volume is loaded, so these only choose how the first one is prepared.
    g_renderer.SetRenderMode(settings.value(kHighQualityKey, false).toBool() ? RenderMode::Quality
                                                                             : RenderMode::Fast);
    g_renderer.SetWideField(settings.value(kWideFieldKey, false).toBool());
}

void COrvaneApp::OnViewHighQuality() {
    const bool quality = g_renderer.CurrentRenderMode() != RenderMode::Quality;
    QSettings().setValue(kHighQualityKey, quality);
    const RenderMode mode = quality ? RenderMode::Quality : RenderMode::Fast;
    // A spectrum kept from before makes the switch one view, with nothing to say.
    QString status;
    if (!g_renderer.HoldsSpectrum(mode)) {
        status = quality ? QCoreApplication::translate("COrvaneApp",
                                                       "Transforming for High Quality\u2026")
                         : QCoreApplication::translate("COrvaneApp",
                                                       "Transforming for fast rendering\u2026");
    }
    ChangeRendering(status, [mode] { g_renderer.SetRenderMode(mode); });
}

void COrvaneApp::OnViewWideField() {
    const bool wide = !g_renderer.WideField();
    QSettings().setValue(kWideFieldKey, wide);
    ChangeRendering(QString(), [wide] { g_renderer.SetWideField(wide); });
}

void COrvaneApp::ChangeRendering(const QString& status, const std::function<void()>& change) {
    QString failure;
    {
        CWaitCursor wait;
        const CStatusMessage message(status.isEmpty() ? nullptr : Frame(), status);
        try {
            change();
        } catch (const VolumeLoadError& error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    Router().UpdateActions();
    if (View() != nullptr) {
        View()->Invalidate();
    }
    if (!failure.isEmpty()) {
        g_noVolume = true;
        if (Document() != nullptr) {
            Document()->OnNewDocument();
        }
        MessageBox(MainFrame(), failure);
    }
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

void COrvaneApp::OnFileOpenFolder() {
    CFileDialog dialog(true, QString(), QString(),
                       CFileDialog::OFN_HIDEREADONLY | CFileDialog::OFN_PICKFOLDERS, QString(),
                       MainFrame());
    if (dialog.DoModal() != IDOK) {
        return;
    }
    OpenDocumentFile(dialog.GetPathName());
}

bool COrvaneApp::OpenDocumentFile(const QString& path) {
    if (View() != nullptr) {
        View()->CancelDrag();
    }
    // The new file is checked (and described) first: when it is refused, the volume on
    // screen, the title, the recent-file list and the view stay as they were.
    std::unique_ptr<CubeSource> source;
    try {
        CWaitCursor wait;
        source = OpenVolumeSource(std::filesystem::path(EncodeFileName(path).toStdString()));
    } catch (const VolumeLoadError& error) {
        MessageBox(MainFrame(), QString::fromUtf8(error.what()));
        return false;
    }
    // A DICOM series is named by its folder, whichever of its files was chosen.
    const QString shownPath = QDir::cleanPath(
        QFileInfo(DecodeFileName(QByteArray(source->Path().c_str()))).absoluteFilePath());
    g_noVolume = false;

    bool loaded = false;
    QString failure;
    {
        CWaitCursor wait;
        const CStatusMessage loading(Frame(),
                                     QCoreApplication::translate("COrvaneApp", "Loading %1\u2026")
                                         .arg(DisplayFileName(QFileInfo(shownPath).fileName())));
        CLoadProgress progress(Frame(), DisplayFileName(QFileInfo(shownPath).fileName()));
        // A .dat source goes to the renderer as it is, to keep its own load.
        CProgressSource reported(*source, progress);
        CubeSource& toLoad = dynamic_cast<DatCubeSource*>(source.get()) != nullptr
                                 ? *source
                                 : static_cast<CubeSource&>(reported);
        try {
            g_renderer.OpenVolume(toLoad);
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
        // The load failed after the file was checked, so the renderer holds no volume
        // now: the view is black and the mouse rests until a volume loads, and nothing
        // may name the file that failed.
        g_noVolume = true;
        if (Document() != nullptr) {
            Document()->OnNewDocument();
        }
        RemoveFromRecentFileList(path);
        MessageBox(MainFrame(), failure);
        return false;
    }
    if (Document() != nullptr) {
        Document()->SetPathName(shownPath);
    }
    AddToRecentFileList(shownPath);
    // What of the file was left out or binned stays in the status bar until the next
    // message.
    if (!g_renderer.Geometry().note.empty() && Frame() != nullptr) {
        Frame()->SetMessageText(QString::fromStdString(g_renderer.Geometry().note));
    }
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
