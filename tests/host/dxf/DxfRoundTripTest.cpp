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

// Every version from R13 on, ASCII and binary: the same file relabelled keeps its groups.
// The code-page file stands for the versions before R2007, the UTF-8 one for the rest.
TEST(DxfRoundTripVersions, EachVersionKeepsItsGroupsInBothForms) {
    struct Case {
        const char* version;
        const char* fixture;
        const char* stamp;
    };
    const Case cases[] = {
        {"AC1012", "r2000_ansi1252.dxf", "AC1015"}, {"AC1014", "r2000_ansi1252.dxf", "AC1015"},
        {"AC1015", "r2000_ansi1252.dxf", "AC1015"}, {"AC1018", "r2000_ansi1252.dxf", "AC1015"},
        {"AC1021", "r2018_crlf.dxf", "AC1032"},     {"AC1024", "r2018_crlf.dxf", "AC1032"},
        {"AC1027", "r2018_crlf.dxf", "AC1032"},     {"AC1032", "r2018_crlf.dxf", "AC1032"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::string text = fileBytes(fixturePath(c.fixture));
        std::size_t at = text.find(c.stamp);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 6, c.version);
        KtDbFileReport report;
        auto db = loadDxf(text, &report);
        ASSERT_TRUE(db) << report.error;
        EXPECT_EQ(db->dxfVersion(), c.version);
        EXPECT_EQ(saveDxf(*db), text);
        db->setSaveFormat(c.version, true);
        auto back = loadDxf(saveDxf(*db), &report);
        ASSERT_TRUE(back) << report.error;
        EXPECT_EQ(back->dxfVersion(), c.version);
        EXPECT_EQ(dumpGroups(*back, true), dumpGroups(*db, true));
    }
}

} // namespace
