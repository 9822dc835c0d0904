#include "DxfTagReader.h"
#include "DxfTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The groups of a file image, numbers in one text form.
std::vector<std::pair<int, std::string>> groupsOf(std::string_view image) {
    std::vector<std::pair<int, std::string>> out;
    KtDxfTagReader rd(image);
    KtDxfTag t;
    while (rd.next(t)) {
        std::string v(t.value);
        KtDbTagList one;
        one.append(t.code, v);
        if (ktdbValueTypeOf(t.code) == KtDbValueType::kReal)
            v = ktdbFormatReal(one.real(0).value_or(-1));
        out.emplace_back(t.code, v);
    }
    EXPECT_EQ(rd.error(), "");
    return out;
}

// R12 binary files have one-byte group codes (255 escapes a larger one), later ones two.
TEST(DxfTagReader, BinaryFilesOfEachFormCarryTheAsciiGroups) {
    for (const char* version : {"AC1009", "AC1015"}) {
        SCOPED_TRACE(version);
        auto db = loadDxf(fileBytes(fixturePath("r2000_ansi1252.dxf")));
        ASSERT_TRUE(db);
        db->setSaveFormat(version, false);
        const std::string ascii = saveDxf(*db);
        db->setSaveFormat(version, true);
        const std::string binary = saveDxf(*db);
        ASSERT_TRUE(ktdxfIsBinary(binary));
        const bool shortCodes = std::string_view(version) == "AC1009";
        // The file opens with a 999 comment.
        EXPECT_EQ(binary.substr(22, 4),
                  shortCodes ? std::string("\xFF\xE7\x03h") : std::string("\xE7\x03ha"));
        if (shortCodes) { // 1001 after the 255 escape
            EXPECT_NE(binary.find(std::string("\xFF\xE9\x03"
                                              "BRISKO_TEST\0",
                                              15)),
                      std::string::npos);
        }
        auto a = groupsOf(ascii), b = groupsOf(binary);
        EXPECT_GT(a.size(), 150u);
        EXPECT_EQ(a, b);
    }
}

TEST(DxfTagReader, AcceptsTheLooseLayoutsOfOtherWriters) {
    // Codes padded either side, CR LF or LF, numbers with spaces and a plus sign, a final
    // line without its end.
    const std::string text =
        "  0\r\nSECTION\r\n2  \nENTITIES\n 10\n  +1.5e3 \n 70\n   65535\n-1\nx\n"
        "999\nlast";
    KtDxfTagReader rd(text);
    EXPECT_TRUE(rd.crlf());
    std::vector<std::pair<int, std::string>> got;
    KtDxfTag t;
    while (rd.next(t))
        got.emplace_back(t.code, std::string(t.value));
    EXPECT_EQ(rd.error(), "");
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{0, "SECTION"},
                                                             {2, "ENTITIES"},
                                                             {10, "  +1.5e3 "},
                                                             {70, "   65535"},
                                                             {-1, "x"},
                                                             {999, "last"}}));
}

} // namespace
