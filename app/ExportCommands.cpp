// File, Export View and Export Turntable.
#include "app/ExportFiles.h"
#include "app/MainFrame.h"
#include "app/OrvaneApp.h"
#include "app/Resource.h"
#include "app/Turntable.h"
#include "app/TurntableDialog.h"
#include "app/ViewCommands.h"
#include "framework/FileDialog.h"
#include "framework/MessageBox.h"
#include "renderer/ImageRows.h"
#include "renderer/SpectrumRenderer.h"
#include "view/OrvaneView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

namespace {

const QString kExportFilter = QStringLiteral(
    "PNG Images (*.png)|*.png|32-bit Float TIFF Images (*.tif;*.tiff)|*.tif;*.tiff||");

// Free functions have no tr() of their own, so the texts are looked up under the context Export.
QString Tr(const char* text) {
    return QCoreApplication::translate("Export", text);
}

// The folder of the last volume opened, or the working folder.
QString LastVolumeFolder(const COrvaneApp& app) {
    const QStringList& recent = app.RecentFiles().Entries();
    return recent.isEmpty() ? QDir::currentPath() : QFileInfo(recent.front()).absolutePath();
}

// Drops the folder and the last suffix only: scan.v2.dat gives scan.v2. With an empty recent list
// the stem is view.
QString LastVolumeStem(const COrvaneApp& app) {
    const QStringList& recent = app.RecentFiles().Entries();
    return recent.isEmpty() ? QStringLiteral("view") : QFileInfo(recent.front()).completeBaseName();
}

// True means the caller must stop; the user has already been told why.
bool NoImage(COrvaneApp& app) {
    if (g_renderer.HasVolume()) {
        return false;
    }
    MessageBox(app.MainFrame(), Tr("There is no image to export: open a volume first."));
    return true;
}

// The status bar's word that an export is done, naming where it went.
void ConfirmInStatusBar(COrvaneApp& app, const QString& text) {
    if (CMainFrame* frame = app.Frame()) {
        frame->SetMessageText(text);
    }
}

// Suggests a PNG beside the last volume, such as scan-view.png for scan.dat, and lets the suffix
// of the chosen name pick the format. When writing throws, the line in the status bar is not
// reached.
void ExportView(COrvaneApp& app) {
    if (NoImage(app)) {
        return;
    }
    const QString suggested =
        QDir(LastVolumeFolder(app)).filePath(LastVolumeStem(app) + QStringLiteral("-view.png"));
    CFileDialog dialog(false, QStringLiteral("png"), suggested, CFileDialog::OFN_HIDEREADONLY,
                       kExportFilter, app.MainFrame());
    if (dialog.DoModal() != IDOK) {
        return;
    }
    const QString path = dialog.GetPathName();
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Only tif and tiff, in upper or lower case, get the real parts as floats; any other suffix,
    // or none, gets the grey PNG.
    if (suffix == QStringLiteral("tif") || suffix == QStringLiteral("tiff")) {
        ExportFloatTiff(path, RealPartsTopFirst(g_renderer), g_renderer.m_imageWidth,
                        g_renderer.m_imageHeight, g_renderer.VolumePath());
    } else {
        ExportGreyPng(path, GreyRowsTopFirst(g_renderer), g_renderer.m_imageWidth,
                      g_renderer.m_imageHeight, g_renderer.VolumePath());
    }
    ConfirmInStatusBar(app, Tr("Exported the view to %1.").arg(QDir::toNativeSeparators(path)));
}

// The frames of the request, first to last, as paths in its folder.
QStringList FramePaths(const TurntableRequest& request) {
    const QDir folder(request.folder);
    QStringList paths;
    // Frames count from 0, and a name is made from the total as well as the number, so checks and
    // messages must pass the same total to name the same files.
    for (int k = 0; k < request.frames; ++k) {
        paths.append(folder.filePath(TurntableFrameName(k, request.frames)));
    }
    return paths;
}

// Whether the frames may be written where some already exist: the user is asked.
bool MayReplaceFrames(COrvaneApp& app, const TurntableRequest& request) {
    QStringList existing;
    for (const QString& path : FramePaths(request)) {
        // exists() follows a link and says no when its target is gone, so isSymLink() is asked as
        // well to count a dangling link.
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
            existing.append(QFileInfo(path).fileName());
        }
    }
    if (existing.isEmpty()) {
        return true;
    }
    const QString folder = QDir::toNativeSeparators(request.folder);
    // The two names are the first and last that exist, not an unbroken run: with only frames 2 and
    // 7 there, the count is 2 and those two are named. Folder and names go in with one arg call,
    // so a percent sign in the folder is not taken for a placeholder.
    const QString text =
        existing.size() == 1
            ? Tr("%1 already exists in %2. Replace it?").arg(existing.front(), folder)
            : Tr("%1 of the frames already exist in %2 (%3 to %4). Replace them?")
                  .arg(existing.size())
                  .arg(folder, existing.front(), existing.back());
    return AskYesNo(app.MainFrame(), text);
}

// What is left of a turntable that failed after `written` frames.
QString WhatRemains(const TurntableRequest& request, int written) {
    if (written == 0) {
        return Tr("No frames were written.");
    }
    // The last name is one below the count: after 5 written frames the text runs from frame 0 to
    // frame 4.
    return Tr("Frames %1 to %2 (%3 of %4) were written before it and remain in %5.")
        .arg(TurntableFrameName(0, request.frames), TurntableFrameName(written - 1, request.frames))
        .arg(written)
        .arg(request.frames)
        .arg(QDir::toNativeSeparators(request.folder));
}

// Settles first whatever can refuse the job, then writes the frames under a progress dialog,
// redraws the view and reports the outcome. A target that fails CheckExportTargets ends the
// function by exception before any frame is rendered.
void ExportTurntable(COrvaneApp& app) {
    if (NoImage(app)) {
        return;
    }
    CTurntableDialog options(app.MainFrame(), LastVolumeFolder(app));
    if (options.exec() != QDialog::Accepted) {
        return;
    }
    const TurntableRequest request{options.Folder(), options.Frames(),
                                   options.TurnAxis() == CTurntableDialog::Axis::Horizontal,
                                   g_renderer.VolumePath()};
    // Every frame's name is checked before the first is rendered: none may be the
    // volume, and frames already there are replaced only when the user says so.
    CheckExportTargets(FramePaths(request), request.volume);
    if (!MayReplaceFrames(app, request)) {
        return;
    }
    QProgressDialog progress(Tr("Writing the turntable frames\u2026"), Tr("Cancel"), 0,
                             request.frames, app.MainFrame());
    progress.setWindowModality(Qt::WindowModal);
    // With no minimum duration the dialog appears at once instead of after Qt's usual wait.
    progress.setMinimumDuration(0);
    progress.setValue(0);
    int written = 0;
    QString failure;
    try {
        // On a window-modal progress dialog setValue also processes events, which is how a click
        // on Cancel is noticed between frames. The count is stored before that, so the messages
        // below have it whether the run finishes, stops or fails.
        WriteTurntable(g_renderer, request, [&progress, &written](int done) {
            written = done;
            progress.setValue(done);
            return !progress.wasCanceled();
        });
    } catch (const std::exception& error) {
        // Kept as text so that the progress dialog is closed and the view redrawn before the
        // message box appears.
        failure = QString::fromUtf8(error.what());
    }
    progress.reset();
    if (COrvaneView* view = app.View()) {
        // Done after success, stop and failure alike, because the turntable was rendered with the
        // same g_renderer that the view shows.
        g_renderer.DrawImage();
        view->ImageChanged();
    }
    const QString folder = QDir::toNativeSeparators(request.folder);
    if (!failure.isEmpty()) {
        MessageBox(app.MainFrame(), failure + QLatin1Char('\n') + WhatRemains(request, written));
        return;
    }
    const QString first = TurntableFrameName(0, request.frames);
    const QString last = TurntableFrameName(written - 1, request.frames);
    if (written == request.frames) {
        ConfirmInStatusBar(app, Tr("Wrote %1 frames to %2.").arg(written).arg(folder));
        MessageBox(app.MainFrame(),
                   Tr("%1 frames are in %2, %3 to %4.").arg(written).arg(folder, first, last));
    } else {
        // Fewer frames than requested and no failure text: the run was stopped, and the finished
        // frames stay in the folder.
        ConfirmInStatusBar(
            app, Tr("Wrote %1 of %2 frames to %3.").arg(written).arg(request.frames).arg(folder));
        MessageBox(app.MainFrame(), Tr("Stopped after %1 of %2 frames; they are in %3, %4 to %5.")
                                        .arg(written)
                                        .arg(request.frames)
                                        .arg(folder, first, last));
    }
}

} // namespace

void RegisterExportCommands(COrvaneApp& app) {
    app.Router().SetHandler(ID_FILE_EXPORT_VIEW, [&app] { ExportView(app); });
    app.Router().SetHandler(ID_FILE_EXPORT_TURNTABLE, [&app] { ExportTurntable(app); });
}
