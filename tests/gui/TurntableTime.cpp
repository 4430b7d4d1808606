// How long Export Turntable takes to write a full turn, for the record: the volume is
// loaded once, then every frame is one render and one PNG written all or nothing.
// Sizes are the arguments (default 256); frames 36. Needs no display.
#include "app/Turntable.h"
#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"
#include "tests/support/VolumeFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    CSpectrumRenderer::SetDefaultSourceOpener(OpenVolumeSource);
    std::vector<int> edges;
    for (int i = 1; i < argc; ++i) {
        edges.push_back(std::atoi(argv[i]));
    }
    if (edges.empty()) {
        edges.push_back(256);
    }
    constexpr int kFrames = 36;
    for (const int edge : edges) {
        TempDir dir;
        const double c = edge / 2.0;
        const auto volume =
            WriteVolume(dir / "ball.dat", edge, edge, edge, [&](int x, int y, int z) {
                const double r = std::hypot(x - c, y - c, z - c) / edge;
                return static_cast<std::int16_t>(r < 0.2 ? 900 : r < 0.4 ? 300 : 0);
            });
        const auto frames = dir / "frames";
        std::filesystem::create_directory(frames);
        QElapsedTimer load;
        load.start();
        g_renderer.OpenVolume(volume);
        const double loadMs = static_cast<double>(load.nsecsElapsed()) / 1e6;
        const TurntableRequest request{QFile::decodeName(frames.string().c_str()), kFrames, false};
        QElapsedTimer turn;
        turn.start();
        const int written = WriteTurntable(g_renderer, request, {});
        const double turnMs = static_cast<double>(turn.nsecsElapsed()) / 1e6;
        std::printf("N=%d: load %.0f ms; %d frames written in %.0f ms (%.1f ms a frame), "
                    "%d threads\n",
                    edge, loadMs, written, turnMs, turnMs / written, g_renderer.ThreadCount());
    }
    return 0;
}
