// A volume whose spectrum does not fit into the memory the process may have: the
// program says how much it needed and goes on without a volume. The process limits
// its own address space before Qt starts, to a size the toolkit and the OpenGL
// driver fit in but a 512-cube spectrum (1 GiB) does not.
#include "GuiTestSupport.h"

#include "renderer/SpectrumRenderer.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef ORVANE_ADDRESS_SANITIZER
namespace {

constexpr rlim_t kAddressSpaceLimit = rlim_t{1} << 30;

// Every thread's malloc arena reserves 64 MiB of address space, and the software
// rasteriser starts a thread per core: both are bounded so the limit does not
// depend on the machine's core count.
void LimitAddressSpace() {
    mallopt(M_ARENA_MAX, 1);
    setenv("LP_NUM_THREADS", "2", 1);
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_max >= kAddressSpaceLimit) {
        limit.rlim_cur = kAddressSpaceLimit;
        setrlimit(RLIMIT_AS, &limit);
    }
}

} // namespace
#endif

TEST_F(AppTest, AVolumeWhoseSpectrumDoesNotFitSaysWhatItNeedsAndTheProgramGoesOn) {
#ifdef ORVANE_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer cannot run in a limited address space";
#else
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    ASSERT_LE(limit.rlim_cur, kAddressSpaceLimit) << "the address space is not limited";

    // 512 x 512 x 512 voxels, all zero: a sparse file of 256 MiB.
    const QString big = TempPath(QStringLiteral("big.dat"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::int16_t header[3] = {512, 512, 512};
        ASSERT_EQ(file.write(reinterpret_cast<const char*>(header), sizeof header),
                  qint64{sizeof header});
        ASSERT_TRUE(file.resize(qint64{sizeof header} + 2 * qint64{512} * 512 * 512));
    }

    MessageBoxCollector messages;
    Start({big});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Seen().empty(); }, kWaitMs));
    const QString text = messages.Seen().front().text;
    const QRegularExpressionMatch needs =
        QRegularExpression(QStringLiteral("^\"big\\.dat\" needs ([0-9,]+) MiB of memory"))
            .match(text);
    ASSERT_TRUE(needs.hasMatch()) << text.toStdString();
    // The spectrum alone is 1 GiB.
    EXPECT_GE(needs.captured(1).remove(QLatin1Char(',')).toInt(), 1024) << text.toStdString();

    EXPECT_FALSE(g_renderer.HasVolume());
    EXPECT_TRUE(g_noVolume);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - Untitled"));
    EXPECT_TRUE(App().RecentFiles().Entries().isEmpty());
    EXPECT_EQ(LitPixels(RepaintAndGrab()), 0);

    const QString small = TempPath(QStringLiteral("small.dat"));
    WriteBallVolume(small, 16, 1);
    OpenThroughDialog(small);
    ASSERT_TRUE(g_renderer.HasVolume());
    const QImage shown = RepaintAndGrab();
    EXPECT_GT(LitPixels(shown), 0);
    EXPECT_EQ(ImageMismatches(shown, g_renderer), 0);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - small.dat"));
    EXPECT_EQ(messages.Seen().size(), 1u);
#endif
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifndef ORVANE_ADDRESS_SANITIZER
    LimitAddressSpace();
#endif
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
