// One QApplication for the whole test process; each test makes its own
// application object, window and view. The renderers that tests make beside the
// window's open volumes by their path as the program's do.
#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    CSpectrumRenderer::SetDefaultSourceOpener(OpenVolumeSource);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
