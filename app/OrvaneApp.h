#pragma once

#include "framework/AppBase.h"

#include <QString>
#include <QStringList>

#include <functional>

class CMainFrame;
class COrvaneView;

// The application: start-up, and the program's own commands File Open and About.
// Every way of opening a volume (File Open, the command line, a recent-file entry)
// runs the same steps, and only a volume that loaded names the window and the list.
class COrvaneApp : public CAppBase {
public:
    COrvaneApp();

    bool InitInstance() override;
    // Loads `path` into the renderer and shows it; false (after telling the user)
    // when it could not be loaded.
    bool OpenDocumentFile(const QString& path) override;

    void OnAppAbout();
    void OnFileOpen();
    // View > High Quality and View > Wide Field: switch the renderer, keep the choice in
    // "Settings/HighQuality" and "Settings/WideField", and show the view again.
    void OnViewHighQuality();
    void OnViewWideField();

    CMainFrame* Frame() const;
    COrvaneView* View() const;

    // What --version prints.
    static QString VersionText();
    // Prints what --version or --help ask for; true when `arguments` asked for one of
    // them, so the program has nothing more to do. Needs no QApplication.
    static bool PrintInformation(const QStringList& arguments);

private:
    // Runs a change of the renderer's mode or field with `status` in the status bar;
    // when the volume is lost on the way, says why and shows none, as a failed load does.
    void ChangeRendering(const QString& status, const std::function<void()>& change);
    // Applies the renderer's settings: "Settings/Threads" (0, the default, is one
    // thread per core) and the file beside the settings where transform plans are kept.
    void ConfigureRenderer();
};
