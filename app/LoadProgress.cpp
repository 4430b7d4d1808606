#include "app/LoadProgress.h"

#include "app/MainFrame.h"

#include <QCoreApplication>
#include <QEventLoop>

CLoadProgress::CLoadProgress(CMainFrame* frame, QString name, std::chrono::milliseconds delay)
    : m_frame(frame), m_name(std::move(name)), m_delay(delay) {
    m_clock.start();
}

void CLoadProgress::SlicesRead(std::int64_t done, std::int64_t total) {
    if (m_frame == nullptr || m_clock.elapsed() < m_delay.count() || total <= 0) {
        return;
    }
    if (done >= total) {
        // The transform that follows runs without a break: say so before it starts.
        Show(QCoreApplication::translate("COrvaneApp", "Transforming %1\u2026").arg(m_name));
        return;
    }
    const auto percent = static_cast<int>(100 * done / total);
    if (percent != m_shownPercent) {
        m_shownPercent = percent;
        Show(QCoreApplication::translate("COrvaneApp", "Reading %1\u2026 %2%")
                 .arg(m_name)
                 .arg(percent));
    }
}

void CLoadProgress::Show(const QString& text) {
    m_frame->SetMessageText(text);
    // Paints and other window events, not clicks or keys: nothing can start while the
    // renderer is half loaded.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CProgressSource::ReadSlice(std::int64_t z, float* voxels) {
    m_source.ReadSlice(z, voxels);
    m_progress.SlicesRead(z + 1, m_source.Shape().extent[2]);
}
