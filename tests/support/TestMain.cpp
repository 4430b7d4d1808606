// The main of the test programs that load volumes by their path: every renderer opens
// them with the import layer's readers, as the programs set it up, then every test runs.
#include "import/OpenVolumeSource.h"
#include "renderer/SpectrumRenderer.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    CSpectrumRenderer::SetDefaultSourceOpener(OpenVolumeSource);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
