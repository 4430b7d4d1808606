// orvane-render's --threads and where it keeps the transforms' wisdom.

#include "cli/RenderOptions.h"
#include "renderer/support/WisdomLocation.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#ifndef ORVANE_RENDER_PATH
#error "ORVANE_RENDER_PATH must name orvane-render"
#endif

namespace {

// The option tests call the parser directly, the location tests change the process environment
// around DefaultWisdomPath, and the last test runs the real orvane-render through the shell, once
// per thread count. The environment is shared by the whole test process, so the in-process changes
// go through ScopedVariable, which undoes them at the end of their block. The path of the program
// comes from a macro that the build has to define.
TEST(RenderThreadsOption, DefaultsToAllCoresAndTakesACount) {
    EXPECT_EQ(ParseRenderOptions({"v.dat", "-o", "o.png"}).threads, 0);
    EXPECT_EQ(ParseRenderOptions({"v.dat", "-o", "o.png", "--threads", "1"}).threads, 1);
    EXPECT_EQ(ParseRenderOptions({"v.dat", "--threads=7", "-o", "o.png"}).threads, 7);
}

TEST(RenderThreadsOption, RejectsWhatIsNotAPositiveCount) {
    // Zero is what parsing gives when the option is absent, so it cannot also be asked for. "4x"
    // shows that the whole text must be a number, not just its start, and "100000" that there is
    // an upper limit.
    for (const char* bad : {"0", "-3", "two", "4x", "", "100000"}) {
        EXPECT_THROW(ParseRenderOptions({"v.dat", "-o", "o.png", "--threads", bad}),
                     std::invalid_argument)
            << bad;
    }
    EXPECT_THROW(ParseRenderOptions({"v.dat", "-o", "o.png", "--threads"}), std::invalid_argument);
}

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        // The old value is copied because a later setenv may invalidate the pointer that getenv
        // returned. A variable that was unset leaves m_old without a value, which keeps it
        // distinct from one set to an empty string.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(WisdomLocation, FollowsTheSettingsDirectory) {
    const std::filesystem::path leaf =
        std::filesystem::path("Local AppWizard-Generated Applications") / "orvane-fftw-wisdom";
    {
        ScopedVariable config("XDG_CONFIG_HOME", "/settings/here");
        ScopedVariable home("HOME", "/home/someone");
        EXPECT_EQ(DefaultWisdomPath(), std::filesystem::path("/settings/here") / leaf);
    }
    {
        // A relative XDG_CONFIG_HOME counts as not set, and the path falls back to .config under
        // HOME.
        ScopedVariable config("XDG_CONFIG_HOME", "relative/ignored");
        ScopedVariable home("HOME", "/home/someone");
        EXPECT_EQ(DefaultWisdomPath(), std::filesystem::path("/home/someone/.config") / leaf);
    }
    {
        ScopedVariable config("XDG_CONFIG_HOME", nullptr);
        ScopedVariable home("HOME", nullptr);
        EXPECT_TRUE(DefaultWisdomPath().empty());
    }
}

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

// The same image at any thread count, and the wisdom lands in the settings directory.
TEST(RenderToolThreads, SameImageAtAnyThreadCountAndWisdomInSettings) {
    TempDir folder;
    const auto volume = WriteVolume(folder / "v.dat", 40, 33, 21, [](int x, int y, int z) {
        return static_cast<std::int16_t>((x * y + z * 17) % 700);
    });
    const auto settings = folder / "config";
    std::string first;
    for (const char* threads : {"1", "3", "16"}) {
        const auto png = folder / (std::string("out-") + threads + ".png");
        // The assignment in front of the command sets the variable for the child process alone, so
        // this test needs no ScopedVariable. The single quotes keep paths with spaces together.
        const std::string command =
            "XDG_CONFIG_HOME='" + settings.string() + "' '" + ORVANE_RENDER_PATH + "' '" +
            volume.string() + "' --drag 31,-17 --threads " + threads + " -o '" + png.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string image = Contents(png);
        ASSERT_FALSE(image.empty());
        if (first.empty()) {
            first = image;
        }
        EXPECT_EQ(image, first) << threads << " threads";
    }
    const auto wisdom = settings / "Local AppWizard-Generated Applications" / "orvane-fftw-wisdom";
    EXPECT_NE(Contents(wisdom).find("fftw"), std::string::npos);
}

} // namespace
