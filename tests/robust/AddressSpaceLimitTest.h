#pragma once

// The fixture of the tests that load under an address-space limit in a child process:
// each test gets a folder of its own, and none runs under AddressSanitizer, which
// reserves terabytes of address space up front, so that no such limit can be set.

#include "tests/support/AddressSanitizer.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

class AddressSpaceLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef ORVANE_UNDER_ASAN
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space up front, so no "
                        "address-space limit can be set under it";
#endif
    }
    TempDir m_dir;
};
