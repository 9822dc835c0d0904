#include "DxfTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

// What the fuzz target (fuzz/dxf_fuzz.cpp) found, each as the smallest drawing that showed
// it: it loads, saves to a file that loads again, saving that gives the same bytes, and
// the bytes named come back as the file had them.
namespace {

struct Finding {
    const char* what;
    std::string bytes;
    std::string kept; // bytes that the save must hold as the file had them
};

std::vector<Finding> findings() {
    return {
        // The reader takes an object's type as the file has it; the writer put it through
        // the code page, so "É" in UTF-8 came back as 0xC9, which the next save wrote as
        // \U+FFFD.
        {"an object type that is not in the code page",
         dxfGroups("0 SECTION|2 TABLES|0 TABLE|0 \xc3\x89|0 ENDTAB|0 ENDSEC|0 EOF"),
         "\n\xc3\x89\n"},
        // One Japanese page reads the bytes 0x1A, 0x1C and 0x7F as other control
        // characters; written back as plain bytes, each save moved them on by one.
        {"control bytes of a Japanese code page",
         dxfGroups("0 SECTION|2 HEADER|9 $ACADVER|1 AC1015|9 $DWGCODEPAGE|3 ANSI_932|"
                   "9 $PROJECTNAME|1 \x1a\x95\x54\x1c\x7f|0 ENDSEC|0 EOF"),
         "\n\x1a\x95\x54\x1c\x7f\n"},
        // A section before the header was read in the default code page and written in the
        // one the header names (UTF-8 here), then read in the default one again.
        {"a section before the header",
         dxfGroups("0 SECTION|2 X|1 Caf\xe9|0 ENDSEC|0 SECTION|2 HEADER|9 $ACADVER|1 AC1032|"
                   "0 ENDSEC|0 EOF"),
         "\nCaf\xc3\xa9\n"},
        // A number group's value kept as read ended in a carriage return, which the reader
        // took for part of the line end when the save ended the line in a plain LF.
        // "é" has no place in the Japanese page, but its converter gave a byte for it that
        // reads back as a control character.
        {"a character the Japanese page has no place for",
         dxfGroups("0 SECTION|2 HEADER|9 $ACADVER|1 AC1015|9 $DWGCODEPAGE|3 ANSI_932|"
                   "9 $PROJECTNAME|1 \\U+00E9|0 ENDSEC|0 EOF"),
         "\n\\U+00E9\n"},
        // Bytes that are no character of the page are kept as the file had them.
        {"bytes that are no character of the code page",
         dxfGroups("0 SECTION|2 HEADER|9 $ACADVER|1 AC1015|9 $DWGCODEPAGE|3 ANSI_932|"
                   "9 $PROJECTNAME|1 A\xe9|0 ENDSEC|0 EOF"),
         "\nA\xe9\n"},
        {"a kept value that ends in a carriage return",
         std::string("0\nSECTION\n2\nX\n70\n\r\r\n0\nENDSEC\n0\nEOF\n"), " 70\n\r\r\n"},
    };
}

class DxfFuzzFinding : public testing::TestWithParam<Finding> {};

TEST_P(DxfFuzzFinding, LoadsSavesAndSavesTheSameBytesAgain) {
    const Finding& f = GetParam();
    KtDbFileReport report;
    auto db = loadDxf(f.bytes, &report);
    ASSERT_TRUE(db) << report.error;
    const std::string saved = saveDxf(*db);
    EXPECT_NE(saved.find(f.kept), std::string::npos);
    auto again = loadDxf(saved, &report);
    ASSERT_TRUE(again) << report.error;
    EXPECT_EQ(again->impl().slots.size(), db->impl().slots.size());
    EXPECT_EQ(saveDxf(*again), saved);
}

INSTANTIATE_TEST_SUITE_P(Fuzz, DxfFuzzFinding, testing::ValuesIn(findings()),
                         [](const testing::TestParamInfo<Finding>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

} // namespace
