// Frames per second of a 100-step right-button drag in the real window, for the
// record: run it under tests/gui/run-gui-test.sh. Sizes are the arguments
// (default 256 512); --quality among them measures the quality mode.
#include "app/MainFrame.h"
#include "app/OrvaneApp.h"
#include "renderer/SpectrumRenderer.h"
#include "view/OrvaneView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// This is a standalone program: for each edge length it writes a ball volume to a temporary
// folder, starts a new COrvaneApp, opens the file and times the drag. A step is finished only when
// the view has presented a further frame, so the rate covers rendering and presenting as well as
// the mouse event. The sizes run one after another in one QApplication, and the first that fails
// ends the program with status 1.
constexpr int kSteps = 100;
constexpr int kTimeoutMs = 600000;

// A ball with a denser core, so every view has something to show.
bool WriteBall(const QString& path, int edge) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The file is three 16-bit edges and then the voxels, x running fastest. An edge of 256 gives
    // 6 + 2 * 256^3 = 33,554,438 bytes.
    const std::int16_t header[3] = {static_cast<std::int16_t>(edge),
                                    static_cast<std::int16_t>(edge),
                                    static_cast<std::int16_t>(edge)};
    file.write(reinterpret_cast<const char*>(header), sizeof header);
    std::vector<std::int16_t> row(static_cast<std::size_t>(edge));
    const double c = edge / 2.0;
    for (int z = 0; z < edge; ++z) {
        for (int y = 0; y < edge; ++y) {
            for (int x = 0; x < edge; ++x) {
                // The distance is a fraction of the edge, so the ball scales with the volume: at
                // 256 the core reaches 51.2 voxels from the centre and the ball 102.4, inside the
                // half edge of 128.
                const double r = std::hypot(x - c, y - c, z - c) / edge;
                row[static_cast<std::size_t>(x)] = static_cast<std::int16_t>(r < 0.2   ? 900
                                                                             : r < 0.4 ? 300
                                                                                       : 0);
            }
            file.write(reinterpret_cast<const char*>(row.data()),
                       static_cast<qint64>(row.size()) * static_cast<qint64>(sizeof(std::int16_t)));
        }
    }
    return file.error() == QFileDevice::NoError;
}

bool Measure(int edge, const QString& folder, bool quality) {
    const QString path = folder + QStringLiteral("/ball-%1.dat").arg(edge);
    if (!WriteBall(path, edge)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    COrvaneApp app;
    app.SetArguments({QStringLiteral("orvane")});
    if (!app.InitInstance()) {
        return false;
    }
    g_renderer.SetRenderMode(quality ? RenderMode::Quality : RenderMode::Fast);
    COrvaneView* view = app.View();
    // The empty window must have shown a frame before the load clock starts, which keeps start-up
    // out of the load time.
    if (!QTest::qWaitFor([view] { return view->PresentedFrames() > 0; }, kTimeoutMs)) {
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    if (!app.OpenDocumentFile(path)) {
        return false;
    }
    const double loadSeconds = static_cast<double>(clock.elapsed()) / 1000.0;

    QPoint point(100, 100);
    QTest::mousePress(view, Qt::RightButton, {}, point);
    clock.restart();
    for (int step = 0; step < kSteps; ++step) {
        // The count is read before the move, so a frame presented while the move is still being
        // handled counts for this step.
        const int before = view->PresentedFrames();
        // Each step goes one pixel right and every second one also one down, so no step leaves the
        // pointer where it was. The drag ends at (200, 150).
        point += QPoint(1, step % 2);
        QTest::mouseMove(view, point);
        // Spin the event loop rather than QTest::qWaitFor, whose 10 ms naps between
        // checks would dominate a frame that takes a few milliseconds.
        QElapsedTimer waited;
        waited.start();
        while (view->PresentedFrames() <= before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // The limit of ten minutes applies to each step, not to the whole drag.
            if (waited.elapsed() > kTimeoutMs) {
                return false;
            }
        }
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    QTest::mouseRelease(view, Qt::RightButton, {}, point);
    std::printf("N=%d%s: load %.2f s; %d drag steps in %.2f s = %.1f frames/s\n", edge,
                quality ? " (quality)" : "", loadSeconds, kSteps, seconds, kSteps / seconds);
    std::fflush(stdout);
    app.MainFrame()->close();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    std::vector<int> edges;
    bool quality = false;
    for (int i = 1; i < argc; ++i) {
        // The arguments are all read before the first measurement, so the option applies to each
        // size wherever it stands.
        if (std::string(argv[i]) == "--quality") {
            quality = true;
        } else {
            edges.push_back(std::atoi(argv[i]));
        }
    }
    if (edges.empty()) {
        edges = {256, 512};
    }
    QTemporaryDir folder;
    for (const int edge : edges) {
        if (!Measure(edge, folder.path(), quality)) {
            std::fprintf(stderr, "N=%d: measurement failed\n", edge);
            return 1;
        }
        // Without a running exec loop, objects passed to deleteLater can stay alive, so their
        // deletion is forced here before the next size builds its own window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}
