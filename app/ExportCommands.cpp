// File, Export View and Export Turntable.
#include "app/ExportFiles.h"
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

QString Tr(const char* text) {
    return QCoreApplication::translate("Export", text);
}

// The folder of the last volume opened, or the working folder.
QString LastVolumeFolder(const COrvaneApp& app) {
    const QStringList& recent = app.RecentFiles().Entries();
    return recent.isEmpty() ? QDir::currentPath() : QFileInfo(recent.front()).absolutePath();
}

QString LastVolumeStem(const COrvaneApp& app) {
    const QStringList& recent = app.RecentFiles().Entries();
    return recent.isEmpty() ? QStringLiteral("view") : QFileInfo(recent.front()).completeBaseName();
}

bool NoImage(COrvaneApp& app) {
    if (g_renderer.HasVolume()) {
        return false;
    }
    MessageBox(app.MainFrame(), Tr("There is no image to export: open a volume first."));
    return true;
}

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
    if (suffix == QStringLiteral("tif") || suffix == QStringLiteral("tiff")) {
        ExportFloatTiff(path, RealPartsTopFirst(g_renderer), g_renderer.m_imageWidth,
                        g_renderer.m_imageHeight);
    } else {
        ExportGreyPng(path, GreyRowsTopFirst(g_renderer), g_renderer.m_imageWidth,
                      g_renderer.m_imageHeight);
    }
}

void ExportTurntable(COrvaneApp& app) {
    if (NoImage(app)) {
        return;
    }
    CTurntableDialog options(app.MainFrame(), LastVolumeFolder(app));
    if (options.exec() != QDialog::Accepted) {
        return;
    }
    const TurntableRequest request{options.Folder(), options.Frames(),
                                   options.TurnAxis() == CTurntableDialog::Axis::Horizontal};
    if (!QFileInfo(request.folder).isDir()) {
        MessageBox(app.MainFrame(), Tr("\"%1\" is not a folder; no frames were written.")
                                        .arg(QDir::toNativeSeparators(request.folder)));
        return;
    }
    QProgressDialog progress(Tr("Writing the turntable frames\u2026"), Tr("Cancel"), 0,
                             request.frames, app.MainFrame());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    const int written = WriteTurntable(g_renderer, request, [&progress](int done) {
        progress.setValue(done);
        return !progress.wasCanceled();
    });
    progress.reset();
    if (COrvaneView* view = app.View()) {
        g_renderer.DrawImage();
        view->ImageChanged();
    }
    const QString folder = QDir::toNativeSeparators(request.folder);
    const QString first = TurntableFrameName(0, request.frames);
    const QString last = TurntableFrameName(written - 1, request.frames);
    if (written == request.frames) {
        MessageBox(app.MainFrame(),
                   Tr("%1 frames are in %2, %3 to %4.").arg(written).arg(folder, first, last));
    } else {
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
