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

void WriteOne(const QString& path, std::vector<std::uint8_t> bytes) {
    OutputSet outputs;
    outputs.Add(std::filesystem::path(QFile::encodeName(path).toStdString()), std::move(bytes));
    outputs.Commit();
}

} // namespace

void ExportGreyPng(const QString& path, std::span<const std::uint8_t> rowsTopFirst, int width,
                   int height) {
    WriteOne(path, EncodeGreyPng(rowsTopFirst, width, height, {}, g_renderer.Geometry().pixelSize));
}

void ExportFloatTiff(const QString& path, std::span<const float> rowsTopFirst, int width,
                     int height) {
    WriteOne(path,
             EncodeFloatTiff(rowsTopFirst, width, height, {}, {}, g_renderer.Geometry().pixelSize));
}
