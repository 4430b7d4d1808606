/*
 * Gives a test a current OpenGL context that draws to an off-screen GLX pbuffer, with no window.
 * The constructor takes the process-wide X connection, picks a frame-buffer configuration, creates
 * the pbuffer and then the context, and makes it current, throwing std::runtime_error when a step
 * fails. Each handle is stored as soon as it exists, so the destructor of Handles can release
 * whatever was created.
 */
#include "OffscreenGlContext.h"

#include <GL/glx.h>

#include <stdexcept>
#include <string>

namespace {

// One connection for the whole process: an X server resets when its last client
// disconnects and refuses connections while it does, so closing and reopening the
// display between tests fails intermittently under load.
class DisplayConnection {
public:
    DisplayConnection() : m_display(XOpenDisplay(nullptr)) {}
    ~DisplayConnection() {
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    // A copy would close the same connection a second time.
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    Display* Get() const { return m_display; }

private:
    Display* m_display;
};

Display* SharedDisplay() {
    // Opened on the first call and closed at process exit. A failed open is remembered as null and
    // not tried again.
    static const DisplayConnection connection;
    return connection.Get();
}

} // namespace

struct OffscreenGlContext::Handles {
    Display* display = nullptr; // not owned: the shared connection
    GLXPbuffer pbuffer = 0;
    GLXContext context = nullptr;

    Handles() = default;
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;

    // Also cleans up after a constructor that stopped half way.
    ~Handles() {
        if (display == nullptr) {
            return;
        }
        // Unbinds first, because GLX puts off destroying a context for as long as it is current.
        glXMakeContextCurrent(display, 0, 0, nullptr);
        if (context != nullptr) {
            glXDestroyContext(display, context);
        }
        if (pbuffer != 0) {
            glXDestroyPbuffer(display, pbuffer);
        }
    }
};

OffscreenGlContext::OffscreenGlContext(int width, int height)
    : m_handles(std::make_unique<Handles>()) {
    Handles& h = *m_handles;
    h.display = SharedDisplay();
    if (h.display == nullptr) {
        throw std::runtime_error("cannot open the X display (run the test under xvfb-run)");
    }
    const int configAttributes[] = {
        GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DEPTH_SIZE, 16, 0};
    int count = 0;
    GLXFBConfig* configs =
        glXChooseFBConfig(h.display, DefaultScreen(h.display), configAttributes, &count);
    if (configs == nullptr || count == 0) {
        if (configs != nullptr) {
            XFree(configs);
        }
        throw std::runtime_error("no GLX frame-buffer configuration supports pbuffers");
    }
    // Copies the handle out before the array is freed; XFree releases only the list, and the
    // configuration stays usable.
    const GLXFBConfig config = configs[0];
    XFree(configs);

    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, 0};
    h.pbuffer = glXCreatePbuffer(h.display, config, pbufferAttributes);
    if (h.pbuffer == 0) {
        throw std::runtime_error("cannot create a " + std::to_string(width) + "x" +
                                 std::to_string(height) + " GLX pbuffer");
    }
    h.context = glXCreateNewContext(h.display, config, GLX_RGBA_TYPE, nullptr, True);
    if (h.context == nullptr) {
        throw std::runtime_error("cannot create a GLX context");
    }
    if (glXMakeContextCurrent(h.display, h.pbuffer, h.pbuffer, h.context) != True) {
        throw std::runtime_error("cannot make the GLX context current");
    }
}

// Defined here because unique_ptr needs the complete Handles type to delete it.
OffscreenGlContext::~OffscreenGlContext() = default;
