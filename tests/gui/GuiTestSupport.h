#pragma once

#include "app/MainFrame.h"
#include "app/OrvaneApp.h"
#include "view/OrvaneView.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CSpectrumRenderer;
class QAction;
class QMenu;
class QWidget;

// How long a test waits for a condition before it fails; generous, because up to
// 15 test processes share the machine.
inline constexpr int kWaitMs = 30000;

// Runs `act` on the next modal widget that shows up (from the event loop, also
// inside a nested one). The returned flag turns true once it has run.
std::shared_ptr<bool> OnNextModal(const std::function<void(QWidget*)>& act,
                                  int timeoutMs = kWaitMs);

// One message box as the user saw it.
struct SeenMessage {
    QString caption;
    QString text;
    int buttonCount = 0;
    bool hasIcon = false;
};

// Dismisses every message box that appears while it lives, and remembers each. A box
// that asks (without an OK button) gets `answer` when it offers that button, and is
// rejected otherwise.
class MessageBoxCollector {
public:
    explicit MessageBoxCollector(int answer = 0); // a QMessageBox::StandardButton
    ~MessageBoxCollector();
    MessageBoxCollector(const MessageBoxCollector&) = delete;
    MessageBoxCollector& operator=(const MessageBoxCollector&) = delete;

    const std::vector<SeenMessage>& Seen() const { return *m_seen; }
    QStringList Texts() const;

private:
    std::shared_ptr<std::vector<SeenMessage>> m_seen;
    class QTimer* m_timer;
};

// Writes a .dat volume of the given extents; `voxel` gives each value.
void WriteVolume(const QString& path, int dimX, int dimY, int dimZ,
                 const std::function<std::int16_t(int, int, int)>& voxel);
// A small volume: a ball whose brightness and position depend on `variant`.
void WriteBallVolume(const QString& path, int edge, int variant);

// Pixels of the renderer's image at raster position (250, 100), zoom 2, that differ
// from `grab` (a picture of the whole view, top row first).
int ImageMismatches(const QImage& grab, const CSpectrumRenderer& renderer);
// Expects the view frames of both renderers to be equal bit for bit.
void ExpectSameFrame(const CSpectrumRenderer& actual, const CSpectrumRenderer& expected);
// Pixels of `grab` that are not black.
int LitPixels(const QImage& grab);
// The entries of the recent-file list as the File menu shows them ("&1 ...").
QStringList RecentMenuEntries(QMenu* file);

// Starts the real application on this process's X server and drives it as a user.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    enum class WaitFor { FirstPaint, ViewCreated };
    // Creates the application with these arguments after the program's name, runs
    // its start-up and waits for the view's first paint (or only for its creation,
    // for a view that cannot paint).
    void Start(const QStringList& arguments = {}, WaitFor waitFor = WaitFor::FirstPaint);
    // Closes the main window as the user does and destroys the application.
    void Close();
    // Puts the process-wide state back to what a new process starts with, for a
    // restart within one test (the renderer keeps its buffers).
    static void ResetProcessState();

    COrvaneApp& App() { return *m_app; }
    CMainFrame& Frame();
    COrvaneView& View();
    // Activates the main window (nothing else would without a window manager).
    void Activate();

    // Presses a key combination in the main window.
    void PressKeys(QKeyCombination keys);
    // Opens the menu titled `title` (without "&") from the menu bar by a click.
    QMenu* OpenMenu(const QString& title);
    // Clicks `action` in its open menu.
    void ClickMenuItem(QMenu* menu, QAction* action);

    // Ctrl+O, types `path` into the file dialog's name field, Enter. `onChosen`, if
    // given, runs once the dialog has accepted the path and before the program opens it.
    void OpenThroughDialog(const QString& path, const std::function<void()>& onChosen = {});
    // `keys`, then `path` into the file dialog that they open, Enter; `onChosen` as above.
    void ChooseInFileDialog(QKeyCombination keys, const QString& path,
                            const std::function<void()>& onChosen = {});
    // Ctrl+O, then cancels the dialog with Escape.
    void CancelOpenDialog();

    // A right-button drag in the view: press at `from`, one move per point, release at
    // the last.
    void RightDrag(QPoint from, const std::vector<QPoint>& moves);

    // Waits until the paint the view was asked for (if any) has run, then grabs what
    // the view shows.
    QImage GrabPresentedFrame();
    // Asks the view for a paint and grabs it.
    QImage RepaintAndGrab();

    QString TempPath(const QString& name) const { return m_dir.filePath(name); }
    QString SampleVolume() const;

private:
    std::unique_ptr<COrvaneApp> m_app;
    QTemporaryDir m_dir;
};
