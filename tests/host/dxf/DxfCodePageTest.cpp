/*
 * Tests KtDxfCodePage, which picks a code page by name and converts text between a DXF file's
 * bytes and UTF-8 in both directions. Each test calls select or selectUtf8 first, then decode or
 * encode. Both conversions return whether they wrote a result; when they return false the input
 * already stands for itself and the output string is left alone.
 */
#include "DxfCodePage.h"

#include <gtest/gtest.h>

namespace {

// One decode case: the code page name to select, the bytes as the file holds them, and the UTF-8
// text expected from them.
struct DecodeCase {
    const char* codePage;
    std::string file;
    std::string utf8;
};

// The cases show that a \U+ escape needs four hex digits after an upper-case U, that two escapes
// forming a surrogate pair become one character, and that an \M+ escape whose page is unknown
// stays as written.
TEST(DxfCodePage, DecodesCodePagesAndEscapes) {
    const DecodeCase cases[] = {
        {"ANSI_1252", "Caf\xE9", "Caf\xC3\xA9"},
        {"ANSI_1251", "\xC4\xE2\xE5\xF0\xFC", "\xD0\x94\xD0\xB2\xD0\xB5\xD1\x80\xD1\x8C"},
        {"ansi_1250", "\xB9", "\xC4\x85"}, // names are matched without regard to case
        {"DOS850", "\x82", "\xC3\xA9"},
        {"ANSI_1252", "a\\U+4E2Db",
         "a\xE4\xB8\xAD"
         "b"},
        {"ANSI_1252", "\\u+4e2d", "\\u+4e2d"}, // the escape is upper case only
        {"ANSI_1252", "\\U+D83D\\U+DE00", "\xF0\x9F\x98\x80"},
        {"ANSI_1252", "\\U+12 and \\P", "\\U+12 and \\P"},
        {"ANSI_1252", "\\M+18140", "\xE3\x80\x80"}, // code page 932
        {"ANSI_1252", "\\M+5B0A1", "\xE5\x95\x8A"}, // code page 936
        {"ANSI_1252", "\\M+9B0A1", "\\M+9B0A1"},    // no such code page
        {"ANSI_932", "\x95\x5C\x8E\xA6", "\xE8\xA1\xA8\xE7\xA4\xBA"},
        {"ANSI_949", "\xB0\xA1", "\xEA\xB0\x80"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.codePage + std::string(" ") + c.file);
        KtDxfCodePage cp;
        ASSERT_TRUE(cp.select(c.codePage));
        std::string out = "untouched";
        // A false result means the input needs no change, so the input itself is compared with the
        // expected text.
        bool changed = cp.decode(c.file, out);
        EXPECT_EQ(changed ? out : c.file, c.utf8);
    }
}

TEST(DxfCodePage, PlainTextAndUtf8FilesPassThrough) {
    KtDxfCodePage cp;
    ASSERT_TRUE(cp.select("ANSI_1252"));
    std::string out = "untouched";
    // Plain ASCII needs no conversion either way, and the output keeps its sentinel value.
    EXPECT_FALSE(cp.decode("LAYER-01 1.0000", out));
    EXPECT_FALSE(cp.encode("LAYER-01 1.0000", out, false));
    EXPECT_EQ(out, "untouched");
    cp.selectUtf8();
    // In UTF-8 mode a \U+ escape is left as text rather than decoded.
    EXPECT_FALSE(cp.decode("\xC3\xA9 \\U+4E2D", out));
    EXPECT_FALSE(cp.encode("\xC3\xA9 \\U+4E2D", out, false));
}

struct EncodeCase {
    const char* codePage; // null: UTF-8
    bool binary;
    std::string utf8;
    std::string file;
};

TEST(DxfCodePage, EncodesWhatTheCodePageHasAndEscapesTheRest) {
    const EncodeCase cases[] = {
        {"ANSI_1252", false, "Caf\xC3\xA9", "Caf\xE9"},
        {"ANSI_1252", false, "\xE4\xB8\xAD", "\\U+4E2D"},
        {"ANSI_1252", false, "\xF0\x9F\x98\x80", "\\U+D83D\\U+DE00"},
        {"ANSI_932", false, "\xE8\xA1\xA8\xC3\xA9", "\x95\x5C\\U+00E9"},
        {"ANSI_1252", false, "a\nb\r", "a\\U+000Ab\\U+000D"},
        // Characters that do not show are kept too: a name with one differs from one without.
        {"ANSI_1252", false,
         "A\xEF\xBB\xBF"
         "B\xE2\x80\x8B",
         "A\\U+FEFFB\\U+200B"},
        {nullptr, false, "\xC3\xA9\nx", "\xC3\xA9\\U+000Ax"},
        {nullptr, true, std::string("a\0b", 3), "a\\U+0000b"},
        {nullptr, false, std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.file);
        KtDxfCodePage cp;
        if (c.codePage)
            ASSERT_TRUE(cp.select(c.codePage));
        else
            cp.selectUtf8();
        std::string out;
        // The binary flag matters only for some characters: in UTF-8 mode a NUL byte is escaped
        // only when binary is true, while a newline is escaped in either case.
        bool changed = cp.encode(c.utf8, out, c.binary);
        EXPECT_EQ(changed ? out : c.utf8, c.file);
    }
}

} // namespace
