// A file that does not load: one message naming it, and a program that goes on
// with no volume and an untitled document.
#include "GuiTestSupport.h"

#include "renderer/SpectrumRenderer.h"

#include <QFile>
#include <QTest>

namespace {

struct BadFile {
    const char* name;
    QByteArray bytes;
};

const BadFile kBadFiles[] = {
    {"short.dat", QByteArray("\x04\x00\x04", 3)},
    {"negative.dat", QByteArray("\xff\xff\x04\x00\x04\x00", 6)},
    {"truncated.dat", QByteArray("\x04\x00\x04\x00\x04\x00\x01\x00", 8)},
};

void PrintTo(const BadFile& file, std::ostream* out) {
    *out << file.name;
}

} // namespace

class LoadFailureTest : public AppTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(LoadFailureTest, ShowsOneMessageAndLeavesAWorkingProgram) {
    const BadFile& bad = GetParam();
    const QString path = TempPath(QString::fromLatin1(bad.name));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bad.bytes);
    }
    Start();
    OpenThroughDialog(SampleVolume());
    ASSERT_TRUE(g_renderer.HasVolume());

    MessageBoxCollector messages;
    OpenThroughDialog(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Seen().empty(); }, kWaitMs));
    ASSERT_EQ(messages.Seen().size(), 1u);
    const SeenMessage& seen = messages.Seen().front();
    EXPECT_TRUE(seen.text.contains(QString::fromLatin1(bad.name))) << seen.text.toStdString();
    EXPECT_EQ(seen.caption, QStringLiteral("Orvane"));
    EXPECT_EQ(seen.buttonCount, 1);

    EXPECT_FALSE(g_renderer.HasVolume());
    EXPECT_TRUE(g_noVolume);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - Untitled"));
    EXPECT_FALSE(App().RecentFiles().Entries().join('\n').contains(QString::fromLatin1(bad.name)));
    EXPECT_EQ(LitPixels(RepaintAndGrab()), 0);
    RightDrag({200, 150}, {{260, 150}});
    EXPECT_FLOAT_EQ(g_renderer.m_xEnd.x, -1.1f);
    EXPECT_EQ(Frame().StatusBar().MessageText(), QStringLiteral("Ready"));

    OpenThroughDialog(SampleVolume());
    EXPECT_EQ(ImageMismatches(RepaintAndGrab(), g_renderer), 0);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - phantom-128.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    BadFiles, LoadFailureTest, ::testing::ValuesIn(kBadFiles), [](const auto& param) {
        return QString::fromLatin1(param.param.name).section('.', 0, 0).toStdString();
    });
