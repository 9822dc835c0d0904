/*
 * Feeds damaged DXF input to ktdxfReadBuffer and checks how it fails or recovers. A bad file must
 * return eFileError with a message that starts with the file name and the place (a line, or a byte
 * offset for binary) and holds the reason, and the database must stay as expectEmpty demands.
 * Truncations every seventh byte of a text and a binary fixture must all fail that way. Harmless
 * damage loads with exactly one warning, also kept by the database, and damaged input that loads
 * must save to a file that reloads with the same objects and sections and then saves identically.
 */
#include "DxfTagReader.h"
#include "DxfTestSupport.h"

#include <gtest/gtest.h>

namespace {

const std::string kR2000 = "0 SECTION|2 HEADER|9 $ACADVER|1 AC1015|0 ENDSEC|"; // lines 1-10

// Nothing of a failed read may remain, not even the version: it must stay AC1032 even when the
// input declares AC1015.
void expectEmpty(const KtDbDatabase& db) {
    const KtDbDatabase::Impl& impl = db.impl();
    EXPECT_TRUE(impl.slots.empty() && impl.byHandle.empty() && impl.sections.empty() &&
                impl.header.empty() && impl.tables.empty() && impl.blocks.empty() &&
                impl.entities.empty() && impl.objects.empty() && impl.prologue.empty());
    EXPECT_EQ(db.dxfVersion(), "AC1032");
}

struct BadCase {
    const char* what;
    std::string bytes;
    // For binary cases the place gives only "byte offset", since the offset depends on the
    // fixture's size.
    const char* place;  // "line N" or "byte offset N"
    std::string reason; // a part of the message
};

// Loads the text fixture and saves it again with its own version and the second argument true,
// giving the binary input the binary cases cut.
std::string binaryFixture() {
    auto db = loadDxf(fileBytes(fixturePath("r2010_utf8.dxf")));
    db->setSaveFormat(db->dxfVersion(), true);
    return saveDxf(*db);
}

std::vector<BadCase> badCases() {
    // The 22 sentinel bytes lead the binary input, so bytes placed after them reach the binary
    // reader.
    const std::string sentinel(reinterpret_cast<const char*>(kKtDxfBinarySentinel), 22);
    const std::string binary = binaryFixture();
    return {
        {"empty file", "", "line 1", "empty"},
        {"not a DXF file", "hello\nworld\n", "line 1", "'hello' is not a number"},
        // Bytes that are not text are shown escaped; text in UTF-8 is shown as it is.
        {"a picture file", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "line 1",
         "group code '\\x89PNG' is not a number"},
        {"control characters and stray bytes", "\x01\tA\xff\xfe\xc3(\n0\n", "line 1",
         "'\\x01\\x09A\\xff\\xfe\\xc3(' is not a number"},
        {"text in UTF-8", "Gr\xc3\xb6\xc3\x9f\xe2\x82\xac\n0\n", "line 1",
         "'Gr\xc3\xb6\xc3\x9f\xe2\x82\xac' is not a number"},
        {"a long line cut inside a character", std::string(39, 'a') + "\xc3\xb6xyz\n0\n", "line 1",
         "'" + std::string(39, 'a') + "\xc3\xb6...' is not a number"},
        {"truncated after a code", "0\nSECTION\n2\nENTITIES\n0\n", "line 5",
         "ends after group code 0"},
        {"group code not a number", dxfGroups("0 SECTION|2 ENTITIES|x9 LINE"), "line 5",
         "not a number"},
        {"missing ENDSEC", dxfGroups(kR2000 + "0 SECTION|2 ENTITIES|0 LINE|5 1A|0 EOF"), "line 19",
         "ENTITIES section has no ENDSEC"},
        {"missing EOF", dxfGroups(kR2000 + "0 SECTION|2 ENTITIES|0 ENDSEC"), "line 15", "no EOF"},
        {"missing ENDTAB",
         dxfGroups(kR2000 + "0 SECTION|2 TABLES|0 TABLE|2 LAYER|5 2|0 ENDSEC|0 EOF"), "line 21",
         "LAYER table has no ENDTAB"},
        {"missing ENDBLK",
         dxfGroups(kR2000 + "0 SECTION|2 BLOCKS|0 BLOCK|5 20|2 A|0 LINE|5 21|0 ENDSEC|0 EOF"),
         "line 25", "block 'A' has no ENDBLK"},
        {"duplicate handle",
         dxfGroups(kR2000 + "0 SECTION|2 ENTITIES|0 LINE|5 1A|0 LINE|5 1a|0 ENDSEC|0 EOF"),
         "line 21", "handle 1A is used twice"},
        {"missing handle", dxfGroups(kR2000 + "0 SECTION|2 ENTITIES|0 LINE|8 0|0 ENDSEC|0 EOF"),
         "line 15", "LINE has no handle"},
        {"handle that is no handle",
         dxfGroups(kR2000 + "0 SECTION|2 OBJECTS|0 DICTIONARY|5 G1|0 ENDSEC|0 EOF"), "line 17",
         "handle 'G1' of DICTIONARY is not valid"},
        {"unknown version", dxfGroups("0 SECTION|2 HEADER|9 $ACADVER|1 R2099|0 ENDSEC|0 EOF"),
         "line 7", "unknown DXF version 'R2099'"},
        {"second ENTITIES section",
         dxfGroups(kR2000 + "0 SECTION|2 ENTITIES|0 ENDSEC|0 SECTION|2 ENTITIES|0 ENDSEC|0 EOF"),
         "line 17", "a second ENTITIES section"},
        {"group outside a section", dxfGroups("9 $ACADVER|1 AC1015|0 EOF"), "line 1",
         "expected a SECTION"},
        {"binary cut short", binary.substr(0, binary.size() / 2), "byte offset",
         "ends inside a group"},
        {"binary without its EOF", binary.substr(0, binary.size() - 6), "byte offset", "no EOF"},
        {"binary string without its end", sentinel + std::string("\0\0SECTION", 9),
         "byte offset 22", "ends inside a group"},
    };
}

TEST(DxfBadInput, FailsNamingTheFileThePlaceAndTheReasonAndLeavesNothing) {
    for (const BadCase& c : badCases()) {
        SCOPED_TRACE(c.what);
        KtDbDatabase db(false);
        KtDbFileReport report;
        EXPECT_EQ(ktdxfReadBuffer(db, c.bytes, "/tmp/bad.dxf", &report), Morv::eFileError);
        // rfind with position 0 returns 0 only when the message starts with the file name and the
        // place.
        EXPECT_EQ(report.error.rfind(std::string("/tmp/bad.dxf: ") + c.place, 0), 0u)
            << report.error;
        EXPECT_NE(report.error.find(c.reason), std::string::npos) << report.error;
        expectEmpty(db);
    }
}

// Cutting a good file anywhere fails cleanly, never half-loads.
TEST(DxfBadInput, EveryTruncationFailsCleanly) {
    const std::string ascii = fileBytes(fixturePath("r2000_ansi1252.dxf"));
    const std::string binary = binaryFixture();
    for (const std::string* file : {&ascii, &binary}) {
        // Stepping by 7 keeps the run short; stopping while cut + 4 < size means every piece lacks
        // at least the last five bytes, so none is complete.
        for (std::size_t cut = 0; cut + 4 < file->size(); cut += 7) {
            KtDbDatabase db(false);
            KtDbFileReport report;
            // ASSERT stops at the first cut that loads and prints its length.
            ASSERT_EQ(ktdxfReadBuffer(db, file->substr(0, cut), "cut.dxf", &report),
                      Morv::eFileError)
                << cut;
            ASSERT_FALSE(report.error.empty());
            expectEmpty(db);
        }
    }
}

TEST(DxfBadInput, HarmlessDamageLoadsWithWarnings) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* warning;
    };
    const Case cases[] = {
        {"pointer to a missing object",
         dxfGroups(kR2000 + "0 SECTION|2 ENTITIES|0 LINE|5 1A|330 77|0 ENDSEC|0 EOF"),
         "LINE 1A: group 330 points at 77, which does not exist"},
        {"wrong table count",
         dxfGroups(kR2000 +
                   "0 SECTION|2 TABLES|0 TABLE|2 LTYPE|5 5|70 4|0 LTYPE|5 14|2 A|0 ENDTAB|0 "
                   "ENDSEC|0 EOF"),
         "line 15: table LTYPE counts 4 records but holds 1"},
        {"unknown code page",
         dxfGroups(
             "0 SECTION|2 HEADER|9 $ACADVER|1 AC1015|9 $DWGCODEPAGE|3 ANSI_9999|0 ENDSEC|0 EOF"),
         "unknown code page 'ANSI_9999', read as ANSI_1252"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KtDbDatabase db(false);
        KtDbFileReport report;
        ASSERT_EQ(ktdxfReadBuffer(db, c.bytes, "w.dxf", &report), Morv::eOk) << report.error;
        // Exactly one warning, so damage found once is reported once, prefixed with the file name.
        ASSERT_EQ(report.warnings.size(), 1u);
        EXPECT_EQ(report.warnings[0], std::string("w.dxf: ") + c.warning);
        // The database keeps the same warnings after the read.
        EXPECT_EQ(db.warnings(), report.warnings);
    }
}

// Damage that loads must not come back as a file that does not: what is saved from it
// loads again, with every object.
TEST(DxfBadInput, DamagedInputThatLoadsSavesToAFileThatLoadsAgain) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string sentinel(reinterpret_cast<const char*>(kKtDxfBinarySentinel), 22);
    const Case cases[] = {
        // Found by a fuzzer: the code page the file is written in has no byte-order mark, so
        // the name came back as ENTITIES beside the ENTITIES section an R12 drawing gains.
        {"binary section named EN, a byte-order mark, TITIES",
         sentinel +
             std::string("\0\0SECTION\0\2\0EN\xEF\xBB\xBFTITIES\0\0\0ENDSEC\0\0\0EOF\0", 39)},
        {"R12 block holding entities named like a table and a dimension style",
         dxfGroups("0 SECTION|2 HEADER|9 $ACADVER|1 AC1009|0 ENDSEC|0 SECTION|2 BLOCKS|0 BLOCK|8 0|"
                   "2 B|70 0|10 0|20 0|30 0|0 TABLE|2 LAYER|70 1|0 DIMSTYLE|2 X|70 0|0 LINE|8 0|"
                   "0 ENDBLK|8 0|0 ENDSEC|0 EOF")},
        {"handles followed by stray carriage returns",
         dxfGroups("0 SECTION|2 HEADER|9 $ACADVER|1 AC1024|0 ENDSEC|0 SECTION|2 ENTITIES|"
                   "0 LINE|5 1A\r\r\r|8 0|0 ENDSEC|0 EOF")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KtDbFileReport report;
        auto db = loadDxf(c.bytes, &report);
        ASSERT_NE(db, nullptr) << report.error;
        const std::string saved = saveDxf(*db);
        KtDbFileReport again;
        auto reloaded = loadDxf(saved, &again);
        ASSERT_NE(reloaded, nullptr) << again.error;
        // Same count of slots means no object was lost or added by the save.
        EXPECT_EQ(reloaded->impl().slots.size(), db->impl().slots.size());
        // ASSERT so the loop below never indexes past the reloaded sections.
        ASSERT_EQ(reloaded->impl().sections.size(), db->impl().sections.size());
        for (std::size_t i = 0; i < db->impl().sections.size(); ++i)
            EXPECT_EQ(reloaded->impl().sections[i].name, db->impl().sections[i].name);
        // From the first save on, saving gives the same text each time.
        EXPECT_EQ(saveDxf(*reloaded), saved) << "the saved file is stable from then on";
    }
}

} // namespace
