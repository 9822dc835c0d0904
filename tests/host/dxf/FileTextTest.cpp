// The public text file calls: code page conversion both ways, and the safe write.

#include "KtDbFileText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

struct ConversionCase {
    const char* codePage;
    std::string utf8;
    std::string bytes;
};

// Each case must convert from UTF-8 to the expected bytes with lossless set, and back again to the
// same UTF-8. The lowercase "ansi_1251" shows that a code page name is accepted in lowercase. Byte
// strings with embedded NULs are built with an explicit length, since a plain literal would end at
// the first NUL.
TEST(FileText, ConvertsBothWaysInCodePagesAndUnicodeForms) {
    const ConversionCase cases[] = {
        {"ANSI_1252", "Plan", "Plan"},
        {"ANSI_1252", "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xE9 \x80"},
        {"ansi_1251", "\xD0\x94", "\xC4"},
        {"DOS850", "\xC3\xA9", "\x82"},
        {"ANSI_932", "\xE8\xA1\xA8", "\x95\x5C"},
        {"UTF-8", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
        {"UTF-16LE", "A\xC3\xA9", std::string("A\0\xE9\0", 4)},
        {"UTF-16BE", "A\xF0\x9F\x98\x80", std::string("\0A\xD8\x3D\xDE\x00", 6)},
        {"UTF-32LE", "A", std::string("A\0\0\0", 4)},
        {"UTF-32BE", "\xC3\xA9", std::string("\0\0\0\xE9", 4)},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.codePage + (" " + c.utf8));
        std::string bytes, back;
        bool lossless = false;
        // lossless starts false, so only the call itself can make the check pass.
        ASSERT_TRUE(ktdbCodePageFromUtf8(c.codePage, c.utf8, bytes, &lossless));
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_TRUE(lossless);
        ASSERT_TRUE(ktdbCodePageToUtf8(c.codePage, c.bytes, back));
        EXPECT_EQ(back, c.utf8);
    }
}

// Conversion still succeeds when characters do not fit; only lossless turns false. It starts true
// so that the false value must come from the call.
TEST(FileText, TellsWhenACharacterHasNoPlaceInTheCodePage) {
    std::string bytes;
    bool lossless = true;
    // Cyrillic and a CJK character in the Western code page.
    ASSERT_TRUE(ktdbCodePageFromUtf8("ANSI_1252", "A\xD0\x94\xE4\xB8\xAD", bytes, &lossless));
    EXPECT_FALSE(lossless);
    EXPECT_EQ(bytes.substr(0, 1), "A");
    // Three input characters give three bytes: each character that does not fit becomes a single
    // substitute byte.
    EXPECT_EQ(bytes.size(), 3u); // one substitute each
    // Nor has it a place for a character that does not show.
    ASSERT_TRUE(ktdbCodePageFromUtf8("ANSI_1252",
                                     "A\xE2\x80\x8B"
                                     "B",
                                     bytes, &lossless));
    EXPECT_FALSE(lossless);
    // Malformed UTF-8 cannot be kept either.
    ASSERT_TRUE(ktdbCodePageFromUtf8("UTF-16LE", "\xC3", bytes, &lossless));
    EXPECT_FALSE(lossless);
}

// An unknown code page returns false in both directions and writes nothing to out. The second call
// passes no lossless pointer.
TEST(FileText, UnknownCodePageLeavesTheOutputAlone) {
    std::string out = "untouched";
    EXPECT_FALSE(ktdbCodePageToUtf8("EBCDIC_42", "x", out));
    EXPECT_FALSE(ktdbCodePageFromUtf8("EBCDIC_42", "x", out));
    EXPECT_EQ(out, "untouched");
}

// An invalid byte turns into the three-byte UTF-8 replacement character, and the conversion still
// returns true.
TEST(FileText, BytesThatAreNotValidBecomeReplacementCharacters) {
    std::string out;
    ASSERT_TRUE(ktdbCodePageToUtf8("UTF-8",
                                   "a\xFF"
                                   "b",
                                   out));
    EXPECT_EQ(out, "a\xEF\xBF\xBD"
                   "b");
}

std::string contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The second write keeps the first content in a ".bak" next to the file.
TEST(FileText, SafeWriteReplacesTheFileOrLeavesItAsItWas) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("brisko-filetext-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "a.las";
    std::string why;
    ASSERT_TRUE(ktdbWriteFileSafely(file.string(), "old", why)) << why;
    ASSERT_TRUE(ktdbWriteFileSafely(file.string(), "new", why)) << why;
    EXPECT_EQ(contents(file), "new");
    EXPECT_EQ(contents(dir / "a.las.bak"), "old");

    // A folder in the way of the .bak: nothing is replaced, the reason is told.
    fs::remove(dir / "a.las.bak");
    // A non-empty folder at the ".bak" path makes the backup step fail. The check then needs the
    // old content still in place, the system's reason in why, and no temporary file left in the
    // folder.
    fs::create_directories(dir / "a.las.bak" / "inside");
    EXPECT_FALSE(ktdbWriteFileSafely(file.string(), "newer", why));
    EXPECT_NE(why.find("Is a directory"), std::string::npos) << why;
    EXPECT_EQ(contents(file), "new");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 2u); // a.las and a.las.bak: no temporary file left
    fs::remove_all(dir);
}

} // namespace
