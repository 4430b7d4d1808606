#pragma once

#include "renderer/CubeSource.h"

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <cstdint>

class CMainFrame;

// A long load's progress in the status bar: nothing for the first `delay` (the
// "Loading" message stands), then "Reading NAME… N%" as the slices arrive and
// "Transforming NAME…" after the last, each time painting what has changed (the
// window repaints; user input waits until the load is over).
class CLoadProgress {
public:
    CLoadProgress(CMainFrame* frame, QString name,
                  std::chrono::milliseconds delay = std::chrono::milliseconds(500));

    // `done` of `total` slices have been read.
    void SlicesRead(std::int64_t done, std::int64_t total);

private:
    void Show(const QString& text);

    CMainFrame* m_frame;
    QString m_name;
    std::chrono::milliseconds m_delay;
    QElapsedTimer m_clock;
    int m_shownPercent = -1;
};

// A CubeSource that tells a CLoadProgress of every slice it hands out.
class CProgressSource final : public CubeSource {
public:
    CProgressSource(CubeSource& source, CLoadProgress& progress)
        : m_source(source), m_progress(progress) {}

    const std::filesystem::path& Path() const override { return m_source.Path(); }
    const VolumeShape& Shape() const override { return m_source.Shape(); }
    void ReadSlice(std::int64_t z, float* voxels) override;
    std::string ReadNote() const override { return m_source.ReadNote(); }

private:
    CubeSource& m_source;
    CLoadProgress& m_progress;
};
