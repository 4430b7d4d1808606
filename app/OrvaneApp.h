#pragma once

#include "framework/AppBase.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class CMainFrame;
class COrvaneView;

// The application: start-up, and the program's own commands File Open and About.
// Every way of opening a volume (File Open, the command line, a recent-file entry)
// runs the same steps, and only a volume that loaded names the window and the list.
class COrvaneApp : public CAppBase {
public:
    COrvaneApp();

    bool InitInstance() override;
    // Loads `path` (a volume file, or a folder holding a DICOM series) into the renderer
    // and shows it; false (after telling the user) when it could not be loaded. A file
    // that is refused when it is checked leaves the volume on screen as it was.
    bool OpenDocumentFile(const QString& path) override;

    void OnAppAbout();
    void OnFileOpen();
    // View > High Quality and View > Wide Field: switch the renderer, keep the choice in
    // "Settings/HighQuality" and "Settings/WideField", and show the view again.
    void OnViewHighQuality();
    void OnViewWideField();
    // Image > CT Numbers: converts the volume on screen from Hounsfield units, or stops
    // converting it, for this volume only.
    void OnImageCtNumbers();
    // File, Open Folder: a folder chosen in the dialog opens as a DICOM series.
    void OnFileOpenFolder();

    CMainFrame* Frame() const;
    COrvaneView* View() const;

    // How long a load runs before the status bar shows its progress (half a second
    // unless set), so that a quick load does not flicker.
    void SetLoadProgressDelay(std::chrono::milliseconds delay) noexcept { m_progressDelay = delay; }

    // What --version prints.
    static QString VersionText();
    // Prints what --version or --help ask for, or the usage error of a command line
    // that cannot be carried out, and returns the program's exit status; nothing for a
    // command line that opens the window. Needs no QApplication, so no display.
    static std::optional<int> PrintInformation(const QStringList& arguments);

private:
    // The folder of the volume opened last (in this run or before), where File Open
    // starts; empty before any.
    QString LastVolumeFolder() const;
    // Runs a change of the renderer's mode or field with `status` in the status bar;
    // when the volume is lost on the way, says why and shows none, as a failed load does.
    void ChangeRendering(const QString& status, const std::function<void()>& change);
    // Applies the renderer's settings: "Settings/Threads" (0, the default, is one
    // thread per core), "Settings/CtConversion", "Settings/FullResolution", the mode
    // and field, and the file beside the settings where transform plans are kept.
    void ConfigureRenderer();

    std::chrono::milliseconds m_progressDelay{500};
};
