#pragma once

#include <memory>

// A legacy OpenGL context made current on an offscreen GLX pbuffer, for tests that
// ask OpenGL itself what it computes. Needs an X server (the tests run under
// xvfb-run). Non-copyable; releases the context and the pbuffer. All contexts
// share one display connection that stays open until the process ends.
class OffscreenGlContext {
public:
    // Throws std::runtime_error naming the step that failed.
    OffscreenGlContext(int width, int height);
    ~OffscreenGlContext();
    OffscreenGlContext(const OffscreenGlContext&) = delete;
    OffscreenGlContext& operator=(const OffscreenGlContext&) = delete;

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
};
