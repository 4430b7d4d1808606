// The file dialog's filter string, converted to Qt's name filters.
#include "framework/FileDialog.h"

#include <gtest/gtest.h>

namespace {

struct FilterCase {
    const char* filter;
    QStringList expected;
};

class FileFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterTest, ConvertsToQtNameFilters) {
    EXPECT_EQ(ConvertFileFilter(QString::fromUtf8(GetParam().filter)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FileFilterTest,
    ::testing::Values(FilterCase{"Dat Files (*.dat)|*.dat|All Files (*.*)|*.*||",
                                 {"Dat Files (*.dat)", "All Files (*)"}},
                      // Several patterns, a name that does not repeat them, no closing "||".
                      FilterCase{"Volumes|*.dat;*.raw", {"Volumes (*.dat *.raw)"}},
                      FilterCase{"", {}},
                      // A name without its patterns is incomplete and dropped.
                      FilterCase{"Dat Files (*.dat)", {}}));

} // namespace
