/*
 * Encodes image rows as PNG or float TIFF and commits each file through an OutputSet; planned
 * targets are checked with such a set that is never committed. The volume goes into the set as an
 * input beside the targets, which lets the set refuse a target that would replace it.
 */
#include "app/ExportFiles.h"

#include "output/TiffEncoder.h"
#include "output/ImageEncoders.h"
#include "output/OutputSet.h"
#include "renderer/SpectrumRenderer.h"

#include <QFile>

#include <filesystem>
#include <utility>
#include <vector>

namespace {

// Uses Qt's own file name encoding, so the output library reaches the same file as Qt does.
std::filesystem::path FileSystemPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The volume is added before the output because Add is where a target is checked. An empty volume
// path adds no input.
void WriteOne(const QString& path, std::vector<std::uint8_t> bytes,
              const std::filesystem::path& volume) {
    OutputSet outputs;
    if (!volume.empty()) {
        outputs.AddInput(volume);
    }
    outputs.Add(FileSystemPath(path), std::move(bytes));
    outputs.Commit();
}

} // namespace

void ExportGreyPng(const QString& path, std::span<const std::uint8_t> rowsTopFirst, int width,
                   int height, const std::filesystem::path& volume) {
    WriteOne(path, EncodeGreyPng(rowsTopFirst, width, height, {}, g_renderer.Geometry().pixelSize),
             volume);
}

void ExportFloatTiff(const QString& path, std::span<const float> rowsTopFirst, int width,
                     int height, const std::filesystem::path& volume) {
    WriteOne(path,
             EncodeFloatTiff(rowsTopFirst, width, height, {}, {}, g_renderer.Geometry().pixelSize),
             volume);
}

void CheckExportTargets(const QStringList& paths, const std::filesystem::path& volume) {
    OutputSet planned; // never committed: only the checks of Add run
    if (!volume.empty()) {
        planned.AddInput(volume);
    }
    for (const QString& path : paths) {
        planned.Add(FileSystemPath(path), std::vector<std::uint8_t>());
    }
}
