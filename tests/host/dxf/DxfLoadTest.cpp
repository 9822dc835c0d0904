/*
 * Tests reading DXF bytes into a KtDbDatabase. The tests cover section and table order, handles,
 * and the decoding of names, header values and extended data to UTF-8. They also cover keeping the
 * line-end style, refusing to load a second drawing into a filled database, numbering objects that
 * lack handles, and accepting sections and groups in orders other writers use.
 */
#include "DxfTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::string valueOf(const KtDbSlot* s, int code) {
    return s && s->object ? std::string(s->object->tags().stringOr(code, "<none>")) : "<null>";
}

// Walks the tags from the end, so it returns the last group with the code. The i-- > 0 form also
// covers an empty list. The slot and its object must not be null.
std::string lastOf(const KtDbSlot* s, int code) {
    const KtDbTagList& t = s->object->tags();
    for (std::size_t i = t.size(); i-- > 0;)
        if (t.code(i) == code)
            return std::string(t.value(i));
    return "<none>";
}

TEST(DxfLoad, KeepsTheFileStructureInOrder) {
    auto db = loadDxf(fileBytes(fixturePath("r2000_ansi1252.dxf")));
    ASSERT_TRUE(db);
    const KtDbDatabase::Impl& impl = db->impl();
    EXPECT_EQ(db->dxfVersion(), "AC1015");
    EXPECT_EQ(impl.fileName, "test.dxf");
    // Groups that come before the first section are kept as a prologue.
    ASSERT_EQ(impl.prologue.size(), 1u);
    EXPECT_EQ(impl.prologue.value(0), "hand-written test drawing");

    std::vector<std::string> names;
    for (const KtDbSectionInfo& s : impl.sections)
        names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES",
                                               "OBJECTS", "THUMBNAILIMAGE", "ZZ_EXTRA"}));
    // A section the reader does not know is kept as its raw groups.
    const KtDbTagList& extra = impl.sections.back().raw;
    ASSERT_EQ(extra.size(), 2u);
    EXPECT_EQ(extra.code(0), 0);
    EXPECT_EQ(extra.value(0), "ZZ_RECORD");
    EXPECT_EQ(impl.classes.value(0), "CLASS");

    ASSERT_EQ(impl.tables.size(), 3u);
    EXPECT_EQ(impl.tables[0].name, "LAYER");
    EXPECT_EQ(impl.tables[0].table->handle, 0x2u);
    EXPECT_EQ(impl.tables[0].records.size(), 2u);
    // A dimension style's handle is its 105; its 5 is a block name.
    EXPECT_EQ(impl.tables[1].records.at(0)->handle, 0x27u);
    EXPECT_EQ(impl.tables[2].records.at(0)->handle, 0x1Fu);

    ASSERT_EQ(impl.blocks.size(), 1u);
    // The block's record is the same slot as the block record table's entry, not a copy.
    EXPECT_EQ(impl.blocks[0].record, impl.tables[2].records[0]);
    EXPECT_EQ(impl.blocks[0].begin->object->dxfName(), "BLOCK");
    EXPECT_EQ(impl.blocks[0].end->object->dxfName(), "ENDBLK");
    ASSERT_EQ(impl.entities.size(), 1u);
    EXPECT_EQ(impl.entities[0]->object->dxfName(), "LINE");
    EXPECT_EQ(impl.objects.size(), 6u);
    EXPECT_EQ(db->namedObjectsDictionaryId().handle().value(), 0xCu);
    // The handle seed is read from the header.
    EXPECT_EQ(db->handseed().value(), 0x40u);
}

TEST(DxfLoad, DecodesTextToUtf8) {
    struct Case {
        const char* file;
        const char* layer; // the layer name in the database
        const char* text;  // the TEXT entity's string (or a header string)
    };
    const Case cases[] = {
        {"r2000_ansi1252.dxf", "Mur\xC3\xA9", "Caf\xC3\xA9 \xE4\xB8\xAD"},
        // The second byte of U+8868 is a backslash and must not start an escape.
        {"r2004_ansi932.dxf", "\xE5\x9B\xB3\xE9\x9D\xA2\xE8\xA1\xA8",
         "\xE8\xA1\xA8\xE7\xA4\xBA \xC3\xA9"},
        // From R2007 on the file is UTF-8 and escapes are text like any other.
        {"r2010_utf8.dxf", "W\xC3\xA4nde",
         "\xC3\x9Cn\xC3\xAF"
         "code \xE4\xB8\xAD \\U+0041"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto db = loadDxf(fileBytes(fixturePath(c.file)));
        ASSERT_TRUE(db);
        KtDbDatabase::Impl& impl = db->impl();
        // Each fixture places the layer under test last in its table.
        KtDbSlot* layer = impl.tables[0].records.back();
        EXPECT_EQ(valueOf(layer, 2), c.layer);
        // Name lookup works on the decoded UTF-8 name, not on the file's bytes.
        EXPECT_EQ(impl.recordByName("LAYER", c.layer), layer);
        // The R2000 fixture carries the test string in a header variable, while the others carry
        // it in their first entity's group 1.
        if (db->dxfVersion() == "AC1015")
            EXPECT_EQ(db->headerVar("$PROJECTNAME").value_or(""), c.text);
        else
            EXPECT_EQ(valueOf(impl.entities[0], 1), c.text);
    }
    auto db = loadDxf(fileBytes(fixturePath("r2000_ansi1252.dxf")));
    // Extended data (group 1000) is decoded too.
    EXPECT_EQ(lastOf(db->impl().tables[0].records[1], 1000), "Cloison \xE4\xB8\xAD");
}

TEST(DxfLoad, KeepsTheLineEndsItRead) {
    auto crlf = loadDxf(fileBytes(fixturePath("r2018_crlf.dxf")));
    auto lf = loadDxf(fileBytes(fixturePath("r2010_utf8.dxf")));
    ASSERT_TRUE(crlf && lf);
    // The line-end style is remembered per drawing so that a save can write it back.
    EXPECT_TRUE(crlf->impl().crlf);
    EXPECT_FALSE(lf->impl().crlf);
    EXPECT_EQ(valueOf(crlf->impl().tables[0].records[0], 2), "Plan-\xC3\x89"
                                                             "bauche");
}

TEST(DxfLoad, RefusesADatabaseThatHoldsADrawing) {
    auto db = loadDxf(fileBytes(fixturePath("r2010_utf8.dxf")));
    ASSERT_TRUE(db);
    KtDbFileReport report;
    EXPECT_EQ(ktdxfReadBuffer(*db, fileBytes(fixturePath("r2018_crlf.dxf")), "b.dxf", &report),
              Morv::eInvalidInput);
    EXPECT_NE(report.error.find("b.dxf"), std::string::npos);
    EXPECT_EQ(db->dxfVersion(), "AC1024");
}

} // namespace

namespace {

// Objects of an old file without handles are numbered after every handle the file holds.
TEST(DxfLoad, NumbersObjectsWithoutHandlesAfterTheFilesOwn) {
    // The file states a seed of 8 yet holds handle 9, and two objects have no handle. The check
    // that every handle stays below the seed therefore requires the loader to raise the seed past
    // 9 and past the handles it gives out.
    const std::string text =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$HANDSEED\n5\n8\n0\n"
        "ENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n0\nLINE\n5\n9\n8\n0\n"
        "0\nPOINT\n8\n0\n0\nENDSEC\n0\nEOF\n";
    auto db = loadDxf(text);
    ASSERT_TRUE(db);
    std::set<std::uint64_t> handles;
    for (const KtDbSlot& s : db->impl().slots) {
        EXPECT_NE(s.handle, 0u);
        // Each handle must map back to its own slot.
        EXPECT_EQ(db->impl().slotOf(s.handle), &s);
        handles.insert(s.handle);
        EXPECT_LT(s.handle, db->handseed().value());
    }
    // Handles must be unique.
    EXPECT_EQ(handles.size(), db->impl().slots.size());
    EXPECT_TRUE(handles.count(9));
}

} // namespace

namespace {

// Other writers order things their own way: a header after another section, a handle
// after the layer.
TEST(DxfLoad, TakesSectionsAndHandlesWhereOtherWritersPutThem) {
    // ENTITIES comes before HEADER, and the LINE gives its handle (5) after its layer (8).
    const std::string text =
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n5\n1A\n100\nAcDbEntity\n0\nENDSEC\n"
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n30\n0\n"
        "ENDSEC\n0\nEOF\n";
    KtDbFileReport report;
    auto db = loadDxf(text, &report);
    ASSERT_TRUE(db) << report.error;
    EXPECT_EQ(db->headerVar("$HANDSEED").value_or(""), "30");
    ASSERT_EQ(db->impl().entities.size(), 1u);
    EXPECT_EQ(db->impl().entities[0]->handle, 0x1Au);
    // Saved with the header first, where the text of the sections after it is read by it.
    const std::string saved = saveDxf(*db);
    EXPECT_TRUE(saved.starts_with(
        "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$HANDSEED\n  5\n30\n"));
    // The entity's groups are written in the order they were read, with the handle still after the
    // layer.
    EXPECT_NE(saved.find("  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n  "
                         "5\n1A\n100\nAcDbEntity\n  0\nENDSEC\n"),
              std::string::npos);
}

} // namespace
