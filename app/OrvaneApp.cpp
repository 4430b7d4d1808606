/*
 * Runs the application: wires the menu commands, configures the shared g_renderer from stored
 * settings, creates the window and opens volumes. A volume from either open dialog goes through
 * OpenDocumentFile, which checks the file before it touches the renderer. Commands that change how
 * the open volume is rendered go through ChangeRendering. Both paths turn a VolumeLoadError into a
 * message box and, once the renderer has lost its volume, set g_noVolume and empty the document.
 * The renderer must be configured before the first volume is loaded.
 */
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
#include "import/VolumeFormat.h"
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
#include <span>

namespace {

const QString kHighQualityKey = QStringLiteral("Settings/HighQuality");
const QString kWideFieldKey = QStringLiteral("Settings/WideField");
// OnImageCtNumbers leaves this key alone: its switch goes to the open volume through
// SetVolumeCtConversion.
const QString kCtConversionKey = QStringLiteral("Settings/CtConversion");

// A setting that is not there is left to the automatic choice.
std::optional<bool> StoredChoice(const QSettings& stored, const QString& key) {
    if (!stored.contains(key)) {
        return std::nullopt;
    }
    // A stored false is a choice too, and differs from the empty result for a key that is not
    // there.
    return stored.value(key).toBool();
}
// The File Open filter from the format table: .dat first and everything last, as ever;
// between them every format the import layer reads, together and one by one.
QString FileFilter() {
    // Puts a star before each extension of a row, so .dat becomes *.dat.
    const auto patterns = [](const VolumeFormatRow& row) {
        QStringList list;
        for (const char* extension : row.extensions) {
            list.append(QLatin1Char('*') + QLatin1String(extension));
        }
        return list;
    };
    const std::span<const VolumeFormatRow> formats = VolumeFormats();
    QStringList all;
    for (const VolumeFormatRow& row : formats) {
        all.append(patterns(row));
    }
    // The string is a chain of name and pattern pairs split by bars and closed by two bars. The
    // first row of the table, which must not be empty, makes the first pair. Volume Files must
    // stay the second, since kVolumeFilesFilter selects it.
    QString filter = QLatin1String(formats.front().filterName) + QLatin1Char('|') +
                     patterns(formats.front()).join(QLatin1Char(';')) + QLatin1Char('|');
    filter += QStringLiteral("Volume Files|") + all.join(QLatin1Char(';')) + QLatin1Char('|');
    // Starts at the second row because the first already has its pair at the front.
    for (const VolumeFormatRow& row : formats.subspan(1)) {
        filter += QLatin1String(row.filterName) + QLatin1Char('|') +
                  patterns(row).join(QLatin1Char(';')) + QLatin1Char('|');
    }
    return filter + QStringLiteral("All Files (*.*)|*.*||");
}
// The dialog starts on all the formats together.
constexpr int kVolumeFilesFilter = 1;

// Shows a message in the status bar for its lifetime, then the idle message again.
class CStatusMessage {
public:
    // A null frame is allowed and makes the object do nothing, at both ends of its life.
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
    // A copy would clear the message when it was destroyed, while the original still needed it.
    CStatusMessage(const CStatusMessage&) = delete;
    CStatusMessage& operator=(const CStatusMessage&) = delete;

private:
    CMainFrame* m_frame;
};

// Writes in the local 8-bit encoding and ends with exactly one added newline only when the text
// lacks one.
void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    if (!text.endsWith(QLatin1Char('\n'))) {
        std::fputc('\n', stream);
    }
}

} // namespace

// The functions that return a state ask g_renderer each time instead of keeping a copy here, so
// they stay right when a load or a failed change alters the renderer.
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
    Router().SetHandler(
        ID_IMAGE_CT_NUMBERS, [this] { OnImageCtNumbers(); },
        [] { return g_renderer.HasVolume() && g_renderer.Geometry().ctConverted; });
}

// The renderer is configured before ProcessShellCommand, which can open a volume named on the
// command line. The view settings are applied after it, when there is a window to apply them to.
// Returning false ends the program: after printing version, help or a command line error, or when
// the command fails.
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
    const QSettings stored;
    RendererSettings settings;
    // A stored 5000 becomes 1024 and a stored -3 becomes 0; a missing value or text that is no
    // number also gives 0.
    settings.threads =
        std::clamp(stored.value(QStringLiteral("Settings/Threads"), 0).toInt(), 0, kMostThreads);
    settings.ctConversion = StoredChoice(stored, kCtConversionKey);
    settings.fullResolution =
        stored.value(QStringLiteral("Settings/FullResolution"), false).toBool();
    // Without a stored choice the mode keeps the default of RendererSettings.
    if (const std::optional<bool> quality = StoredChoice(stored, kHighQualityKey)) {
        settings.mode = *quality ? RenderMode::Quality : RenderMode::Fast;
    }
    settings.wideField = stored.value(kWideFieldKey, false).toBool();
    g_renderer.SetWisdomPath(DefaultWisdomPath());
    // Every renderer of the program opens a volume by its path (and again for a change
    // of mode) in whatever format it came.
    CSpectrumRenderer::SetDefaultSourceOpener(OpenVolumeSource);
    // Before any volume is loaded, so the mode and field only choose how the first one
    // is prepared.
    g_renderer.ApplySettings(settings);
}

// Flips the mode in force and stores the new choice before the change is tried, so the choice is
// kept for the next start even when the change fails.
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
    // Starts from the current settings and alters one field, so that threads, field and the other
    // settings survive the switch.
    ChangeRendering(status, [mode] {
        RendererSettings settings = g_renderer.Settings();
        settings.mode = mode;
        g_renderer.ApplySettings(settings);
    });
}

// Works like OnViewHighQuality, but passes an empty status, so the status bar keeps what it shows.
void COrvaneApp::OnViewWideField() {
    const bool wide = !g_renderer.WideField();
    QSettings().setValue(kWideFieldKey, wide);
    ChangeRendering(QString(), [wide] {
        RendererSettings settings = g_renderer.Settings();
        settings.wideField = wide;
        g_renderer.ApplySettings(settings);
    });
}

void COrvaneApp::OnImageCtNumbers() {
    if (!g_renderer.HasVolume()) {
        return;
    }
    // The new state is the opposite of what the open volume has now, not of a stored setting.
    const bool convert = !g_renderer.Geometry().ctConverted;
    ChangeRendering(QCoreApplication::translate("COrvaneApp", "Reading the volume again\u2026"),
                    [convert] { g_renderer.SetVolumeCtConversion(convert); });
    // ChangeRendering only invalidates the view; the values of the image have changed here as
    // well, so the view is told that too.
    if (View() != nullptr) {
        View()->ImageChanged();
    }
}

// Runs a change of the renderer under a wait cursor and then brings menu and view up to date. The
// inner block ends before the message box, so the cursor and the status message are gone when the
// user reads it. Only VolumeLoadError is caught; other exceptions pass through to the caller.
void COrvaneApp::ChangeRendering(const QString& status, const std::function<void()>& change) {
    QString failure;
    {
        CWaitCursor wait;
        // With an empty status the frame is passed as null, since a real one would have its
        // current message wiped at the end of the block.
        const CStatusMessage message(status.isEmpty() ? nullptr : Frame(), status);
        try {
            change();
        } catch (const VolumeLoadError& error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    // Done after failure as well, because the menu states come from the renderer, which may have
    // changed either way.
    Router().UpdateActions();
    if (View() != nullptr) {
        View()->Invalidate();
    }
    // A failed change leaves no volume to show, so the document is emptied before the user is
    // told.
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
    CFileDialog dialog(true, QString(), QString(), CFileDialog::OFN_HIDEREADONLY, FileFilter(),
                       MainFrame());
    dialog.SetFilterIndex(kVolumeFilesFilter);
    // Empty when no volume has been opened yet, which names no folder.
    dialog.SetInitialFolder(LastVolumeFolder());
    if (dialog.DoModal() != IDOK) {
        return;
    }
    OpenDocumentFile(dialog.GetPathName());
}

// Picks a folder instead of a file, so there is no filter; the folder then takes the same path as
// a file through OpenDocumentFile.
void COrvaneApp::OnFileOpenFolder() {
    CFileDialog dialog(true, QString(), QString(),
                       CFileDialog::OFN_HIDEREADONLY | CFileDialog::OFN_PICKFOLDERS, QString(),
                       MainFrame());
    if (dialog.DoModal() != IDOK) {
        return;
    }
    OpenDocumentFile(dialog.GetPathName());
}

// Works in two stages. Opening the source can refuse the file while the old volume is still whole;
// loading it into g_renderer replaces the old volume, so a failure there leaves none. Document,
// placement and recent files are updated only after both have succeeded. Returns whether the
// volume was loaded.
bool COrvaneApp::OpenDocumentFile(const QString& path) {
    // A drag begun on the old volume must not go on turning the new one.
    if (View() != nullptr) {
        View()->CancelDrag();
    }
    // The new file is checked (and described) first: when it is refused, the volume on
    // screen, the title, the recent-file list and the view stay as they were.
    std::unique_ptr<CubeSource> source;
    try {
        // Inside the try block, so the wait cursor is gone by the time the handler shows its
        // message box.
        CWaitCursor wait;
        source = OpenVolumeSource(std::filesystem::path(EncodeFileName(path).toStdString()));
    } catch (const VolumeLoadError& error) {
        MessageBox(MainFrame(), QString::fromUtf8(error.what()));
        return false;
    }
    // A DICOM series is named by its folder, whichever of its files was chosen.
    const QString shownPath = QDir::cleanPath(
        QFileInfo(DecodeFileName(QByteArray(source->Path().c_str()))).absoluteFilePath());
    // Cleared before the load and set again below if the load fails.
    g_noVolume = false;

    bool loaded = false;
    QString failure;
    {
        CWaitCursor wait;
        const CStatusMessage loading(Frame(),
                                     QCoreApplication::translate("COrvaneApp", "Loading %1\u2026")
                                         .arg(DisplayFileName(QFileInfo(shownPath).fileName())));
        CLoadProgress progress(Frame(), DisplayFileName(QFileInfo(shownPath).fileName()),
                               m_progressDelay);
        // Wraps the source so that every slice the renderer reads also moves the progress on. It
        // holds references only, so source and progress must outlive the load, as they do in this
        // block.
        CProgressSource reported(*source, progress);
        try {
            g_renderer.OpenVolume(reported);
            // Forms the image while the wait cursor still stands; loaded becomes true only after
            // this step too.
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
    ApplyVolumePlacement(*this);
    AddToRecentFileList(shownPath);
    // What of the file was left out or binned stays in the status bar until the next
    // message.
    if (!g_renderer.Geometry().note.empty() && Frame() != nullptr) {
        // Must come after the block above: the destructor of its CStatusMessage clears the status
        // bar and would wipe the note.
        Frame()->SetMessageText(QString::fromStdString(g_renderer.Geometry().note));
    }
    return true;
}

// For a recent file /data/scan.dat this gives /data; for a recent folder /data/series it gives
// that folder itself. A folder that no longer exists is not seen as one, so its parent is given.
QString COrvaneApp::LastVolumeFolder() const {
    const QStringList& recent = RecentFiles().Entries();
    if (recent.isEmpty()) {
        return QString();
    }
    // A DICOM series is kept by its folder: its files are what to choose from.
    const QFileInfo last(recent.front());
    return last.isDir() ? last.absoluteFilePath() : last.absolutePath();
}

// The cast relies on the document template in InitInstance, which creates a CMainFrame. Before
// there is a window the result is null, and callers check for it.
CMainFrame* COrvaneApp::Frame() const {
    return static_cast<CMainFrame*>(MainFrame());
}

// Null while there is no frame or the frame has no view; otherwise the view is the COrvaneView
// made by the same template.
COrvaneView* COrvaneApp::View() const {
    CFrameBase* frame = MainFrame();
    return frame == nullptr ? nullptr : static_cast<COrvaneView*>(frame->View());
}

// Handles arguments that only print, without creating a window: errors go to stderr, other text to
// stdout, and the exit status is returned. An empty result means there was nothing to print and
// the program should start as usual.
std::optional<int> COrvaneApp::PrintInformation(const QStringList& arguments) {
    CCommandLineInfo info;
    info.Parse(arguments, VersionText());
    if (!info.PrintsAndStops()) {
        return std::nullopt;
    }
    Print(info.m_nShellCommand == CCommandLineInfo::Shell::Error ? stderr : stdout, info.m_output);
    return info.ExitStatus();
}

// The first line is the title and version; then comes one line of key and value for each entry of
// the version block.
QString COrvaneApp::VersionText() {
    const VersionBlock& block = OrvaneVersionBlock();
    QString text;
    QTextStream out(&text);
    out << OrvaneResources().String(AFX_IDS_APP_TITLE) << ' ' << ORVANE_VERSION_STRING << '\n';
    for (int i = 0; i < block.stringCount; ++i) {
        // An entry without a value gets no line, so no key stands alone.
        if (*block.strings[i].value != '\0') {
            out << block.strings[i].key << ": " << block.strings[i].value << '\n';
        }
    }
    return text;
}
