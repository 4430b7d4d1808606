// The file dialog's filter string, converted to Qt's name filters.
#include "framework/FileDialog.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

struct FilterCase {
    const char* name;
    const char* filter;
    QStringList expected;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class FileFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterTest, ConvertsToQtNameFilters) {
    EXPECT_EQ(ConvertFileFilter(QString::fromUtf8(GetParam().filter)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FileFilterTest,
    ::testing::Values(FilterCase{"TwoFilters",
                                 "Dat Files (*.dat)|*.dat|All Files (*.*)|*.*||",
                                 {"Dat Files (*.dat)", "All Files (*)"}},
                      // Several patterns, a name that does not repeat them, no closing "||".
                      FilterCase{
                          "SeveralPatterns", "Volumes|*.dat;*.raw", {"Volumes (*.dat *.raw)"}},
                      FilterCase{"Empty", "", {}},
                      // A name without its patterns is incomplete and dropped.
                      FilterCase{"NameWithoutPatterns", "Dat Files (*.dat)", {}}),
    [](const ::testing::TestParamInfo<FilterCase>& param) {
        return std::string(param.param.name);
    });

} // namespace
