#include "DxfTestSupport.h"
#include "KtDbDictionary.h"

#include <gtest/gtest.h>

namespace {

// The groups of an object ("TYPE #HANDLE") in a saved text, as "code|value" lines.
std::string savedObject(const std::string& dxf, const std::string& type) {
    auto db = loadDxf(dxf);
    if (!db)
        return "<load failed>";
    std::string dump = dumpGroups(*db);
    std::size_t at = dump.find("0|" + type + "\n");
    if (at == std::string::npos)
        return "<none>";
    std::size_t end = std::min(dump.find("\n0|", at + 1), dump.find("\n==", at + 1));
    return dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(DxfSave, SkipsErasedObjectsAndKeepsTheBookkeepingRight) {
    auto db = loadDxf(fileBytes(fixturePath("r2000_ansi1252.dxf")));
    ASSERT_TRUE(db);
    KtDbDatabase::Impl& impl = db->impl();
    impl.tables[0].records[1]->erased = true; // layer "Muré"
    impl.entities[0]->erased = true;

    auto xrec = std::make_unique<KtDbObject>("XRECORD");
    xrec->tagsForWrite().append(100, "AcDbXrecord");
    KtDbObjectId id;
    ASSERT_EQ(db->addKtDbObject(id, xrec.get()), Morv::eOk);
    KtDbObject* added = xrec.release();
    added->close();
    EXPECT_EQ(id.handle().value(), 0x40u);

    std::string saved = saveDxf(*db);
    auto back = loadDxf(saved);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->impl().tables[0].records.size(), 1u);
    EXPECT_EQ(back->impl().tables[0].table->object->tags().intOr(70, -1), 1);
    EXPECT_TRUE(back->impl().entities.empty());
    EXPECT_EQ(back->headerVar("$HANDSEED").value_or(""), "41");
    EXPECT_EQ(savedObject(saved, "XRECORD #40"), "0|XRECORD #40\n5|40\n100|AcDbXrecord");
}

TEST(DxfSave, LeavesOutTheDictionaryEntryOfAnErasedObject) {
    KtDbDatabase db;
    KtDbDictionary* root = nullptr;
    ASSERT_EQ(ktdbOpenObject(root, db.namedObjectsDictionaryId(), KtDb::kForWrite), Morv::eOk);
    KtDbObjectId id;
    auto* x = new KtDbXrecord();
    ASSERT_EQ(root->setAt("GONE", x, id), Morv::eOk);
    root->close();
    ASSERT_EQ(x->erase(), Morv::eOk); // a new object is open for write until closed
    x->close();

    KtDbFileReport report;
    auto back = loadDxf(saveDxf(db), &report);
    ASSERT_TRUE(back);
    EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
    KtDbDictionary* backRoot = nullptr;
    ASSERT_EQ(ktdbOpenObject(backRoot, back->namedObjectsDictionaryId(), KtDb::kForRead),
              Morv::eOk);
    EXPECT_FALSE(backRoot->has("GONE"));
    EXPECT_TRUE(backRoot->has("ACAD_LAYOUT"));
    backRoot->close();
}

TEST(DxfSave, EscapesWhatTheFileCannotHold) {
    auto db = loadDxf(fileBytes(fixturePath("r2000_ansi1252.dxf")));
    ASSERT_TRUE(db);
    KtDbTagList& t = KtDbObjectAccess::groups(db->impl().entities[0]->object.get());
    // A character outside the code page, one beyond 16 bits, and a line break, which would
    // otherwise end the value and start a group of its own.
    t.set(static_cast<std::size_t>(t.findData(8)), "\xD0\x96 \xF0\x9F\x98\x80 a\nb");
    std::string saved = saveDxf(*db);
    EXPECT_NE(saved.find("\n  8\n\\U+0416 \\U+D83D\\U+DE00 a\\U+000Ab\n"), std::string::npos);
    auto back = loadDxf(saved);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->impl().entities[0]->object->tags().stringOr(8, ""),
              "\xD0\x96 \xF0\x9F\x98\x80 a\nb");
}

// A line break in a number would start a false group in a text file; a binary file cannot
// hold the text at all and leaves the group out, saying so.
TEST(DxfSave, FailsOnANumberThatWouldBreakTheTextFile) {
    auto db = loadDxf(fileBytes(fixturePath("r2010_utf8.dxf")));
    ASSERT_TRUE(db);
    KtDbTagList& t = KtDbObjectAccess::groups(db->impl().entities[0]->object.get());
    t.set(static_cast<std::size_t>(t.findData(40)), "2.5\n  0\nEOF");
    std::string out;
    KtDbFileReport report;
    EXPECT_EQ(ktdxfWriteBuffer(*db, out, &report), Morv::eFileError);
    EXPECT_NE(report.error.find("TEXT 11"), std::string::npos) << report.error;
    EXPECT_TRUE(out.empty());
    db->setSaveFormat("AC1024", true);
    report = {};
    ASSERT_EQ(ktdxfWriteBuffer(*db, out, &report), Morv::eOk) << report.error;
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_EQ(report.warnings[0].rfind("TEXT 11: value '2.5\\x0a", 0), 0u) << report.warnings[0];
    EXPECT_NE(report.warnings[0].find("of group code 40 does not fit a binary file; left out"),
              std::string::npos);
    auto back = loadDxf(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->impl().entities[0]->object->tags().findData(40), -1);
}

} // namespace
