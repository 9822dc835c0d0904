#include "DxfTagReader.h"
#include "DxfTestSupport.h"

#include <gtest/gtest.h>

namespace {

class DxfRoundTrip : public ::testing::TestWithParam<const char*> {};

// Hand-written files in the writer's own layout come back byte for byte, and through the
// binary form they keep every group in order.
TEST_P(DxfRoundTrip, KeepsEveryGroupInAsciiAndBinary) {
    const std::string original = fileBytes(fixturePath(GetParam()));
    ASSERT_FALSE(original.empty());
    KtDbFileReport report;
    auto db = loadDxf(original, &report);
    ASSERT_TRUE(db) << report.error;
    EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
    EXPECT_FALSE(db->isBinaryDxf());
    EXPECT_EQ(saveDxf(*db), original);

    db->setSaveFormat(db->dxfVersion(), true);
    const std::string binary = saveDxf(*db);
    ASSERT_TRUE(ktdxfIsBinary(binary)) << binary.substr(0, 200);
    auto fromBinary = loadDxf(binary, &report);
    ASSERT_TRUE(fromBinary) << report.error;
    EXPECT_TRUE(fromBinary->isBinaryDxf());
    EXPECT_EQ(fromBinary->dxfVersion(), db->dxfVersion());
    EXPECT_EQ(dumpGroups(*fromBinary, true), dumpGroups(*db, true));
    EXPECT_EQ(saveDxf(*fromBinary), binary);

    // And back to ASCII: the numbers take their shortest exact form, nothing else changes.
    fromBinary->setSaveFormat(fromBinary->dxfVersion(), false);
    auto again = loadDxf(saveDxf(*fromBinary), &report);
    ASSERT_TRUE(again) << report.error;
    EXPECT_EQ(dumpGroups(*again), dumpGroups(*fromBinary));
}

INSTANTIATE_TEST_SUITE_P(Versions, DxfRoundTrip,
                         ::testing::Values("r2000_ansi1252.dxf", "r2004_ansi932.dxf",
                                           "r2010_utf8.dxf", "r2018_crlf.dxf"));

} // namespace
