/*
 * Tests the list interface on dictionaries and symbol tables of a working database. It covers
 * making ownerless xrecords with ktdbEntMakeX and adding, searching, walking and removing
 * dictionary entries. It also covers erasing and unerasing with ktdbEntDel, table walks and
 * searches, editing a block through its BLOCK entity, registering applications, and replacing
 * extended data or xrecord data with ktdbEntMod. The fixture asks for the layer states dictionary,
 * requires a non-null id, and keeps its entity name in states. Walks keep a position that a search
 * with a nonzero last argument moves, so a walk's result depends on the calls made before it.
 */
#include "KtDbBlockTableRecord.h"
#include "KtDbLayerStateManager.h"
#include "ListFixture.h"

#include <string>
#include <vector>

namespace {

class ListDictionaries : public ListFixture {
protected:
    ktds_name states{};

    void SetUp() override {
        ListFixture::SetUp();
        KtDbObjectId dict = db.getLayerStateManager()->layerStatesDictionaryId(true);
        ASSERT_FALSE(dict.isNull());
        nameOf(dict, states);
    }

    // An xrecord without owner, holding one text.
    void makeRecord(const char* text, ktds_name out) {
        // The list has no 330 group, so the record starts without an owner until ktdbDictAdd gives
        // it one; ktdbEntMake refuses such a list.
        List l(ktutBuildList(kRtDxf0, "XRECORD", 100, "AcDbXrecord", 1, text, 0));
        ASSERT_EQ(ktdbEntMakeX(l.get(), out), kRtNorm);
    }

    static std::vector<int> codesOf(const resbuf* rb) {
        std::vector<int> codes;
        for (; rb; rb = rb->rbnext)
            codes.push_back(rb->restype);
        return codes;
    }

    // The texts of group 1 of the lists a walk gives, until it ends.
    std::vector<std::string> walk(bool rewind) {
        std::vector<std::string> seen;
        // The first call passes rewind and each later one 0, so the walk goes on from where it
        // stood. reset frees the previous list before holding the next one, and the loop stops at
        // the first null. Every record walked must have a group 1.
        for (List l(ktdbDictNext(states, rewind)); l; l.reset(ktdbDictNext(states, 0)))
            seen.push_back(item(l.get(), 1)->resval.rstring);
        return seen;
    }
};

TEST_F(ListDictionaries, StateRecordKeepsTheLayoutItWasMadeWith) {
    ktds_name zero, continuous;
    nameOf(db.layerZero(), zero);
    nameOf(db.continuousLinetype(), continuous);
    // The reactor, the owner, layer zero and the linetype are given as entity names; ktdbEntMakeX
    // stores them so that they read back as the object ids checked below.
    List l(ktutBuildList(kRtDxf0, "XRECORD", 102, "{ACAD_REACTORS", 330, states, 102, "}", 330,
                         states, 100, "AcDbXrecord", 91, std::int32_t{2047}, 301, "before works",
                         290, 0, 302, "0", 330, zero, 90, std::int32_t{0}, 62, 7, 370, -3, 331,
                         continuous, 1, "Color_7", 0));
    ktds_name rec;
    ASSERT_EQ(ktdbEntMakeX(l.get(), rec), kRtNorm);
    ASSERT_EQ(ktdbDictAdd(states, "Before works", rec), kRtNorm);

    // The key is searched in another case than the one it was added with, so the match ignores
    // case.
    List got(ktdbDictSearch(states, "BEFORE WORKS", 0));
    ASSERT_TRUE(got);
    // Besides the groups given, the read list starts with -1, 0 and 5. It also gains a 280 right
    // after the AcDbXrecord subclass marker.
    std::vector<int> expected{-1,  0,   5,   102, 330, 102, 330, 100, 280, 91,
                              301, 290, 302, 330, 90,  62,  370, 331, 1};
    EXPECT_EQ(codesOf(got.get()), expected);
    // Three 330 groups come back in order: the reactor, the owner, then the layer reference in the
    // record's data. item picks them by index 0, 1 and 2.
    EXPECT_EQ(idOf(item(got.get(), 330, 0)->resval.rlname), idOf(states)) << "reactor";
    EXPECT_EQ(idOf(item(got.get(), 330, 1)->resval.rlname), idOf(states)) << "owner";
    EXPECT_EQ(idOf(item(got.get(), 330, 2)->resval.rlname), db.layerZero());
    EXPECT_EQ(idOf(item(got.get(), 331)->resval.rlname), db.continuousLinetype());
    EXPECT_EQ(item(got.get(), 91)->resval.rlong, 2047);

    // The dictionary's own list pairs each key with its object.
    List dict(ktdbEntGet(states));
    // Group 3 holds the key as it was added, not as it was searched, and the 350 right after it
    // names the record.
    const resbuf* key = item(dict.get(), 3);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key->resval.rstring, "Before works");
    ASSERT_NE(key->rbnext, nullptr);
    EXPECT_EQ(key->rbnext->restype, 350);
    EXPECT_EQ(idOf(key->rbnext->resval.rlname), idOf(rec));
}

TEST_F(ListDictionaries, OwnerlessRecordsWaitForDictAddAndWalksSkipErasedEntries) {
    List noOwner(ktutBuildList(kRtDxf0, "XRECORD", 100, "AcDbXrecord", 1, "x", 0));
    EXPECT_EQ(ktdbEntMake(noOwner.get()), kRtError) << "only EntMakeX may leave out the owner";

    ktds_name a, b, c;
    makeRecord("A", a);
    List alone(ktdbEntGet(a));
    const resbuf* noOwnerYet = item(alone.get(), 330);
    // Before the add, the record's list may have no 330 at all or one naming a null id; either
    // passes.
    EXPECT_TRUE(!noOwnerYet || idOf(noOwnerYet->resval.rlname).isNull());
    makeRecord("B", b);
    makeRecord("C", c);
    ASSERT_EQ(ktdbDictAdd(states, "A", a), kRtNorm);
    ASSERT_EQ(ktdbDictAdd(states, "B", b), kRtNorm);
    ASSERT_EQ(ktdbDictAdd(states, "C", c), kRtNorm);
    // "A" is already taken, so adding c under "a" fails and c stays under key C.
    EXPECT_EQ(ktdbDictAdd(states, "a", c), kRtError) << "keys ignore case";
    List owned(ktdbEntGet(a));
    EXPECT_EQ(idOf(item(owned.get(), 330)->resval.rlname), idOf(states));

    // The walk gives the keys in the order they were added.
    EXPECT_EQ(walk(true), (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_EQ(ktdbEntDel(b), kRtNorm);
    EXPECT_EQ(ktdbEntGet(b), nullptr);
    EXPECT_EQ(ktdbDictSearch(states, "B", 0), nullptr);
    EXPECT_EQ(walk(true), (std::vector<std::string>{"A", "C"}));

    // A search with 1 as last argument sets the walk position to the found entry. walk(false) then
    // goes on from A and gives only C.
    List found(ktdbDictSearch(states, "a", 1));
    ASSERT_TRUE(found);
    EXPECT_EQ(walk(false), (std::vector<std::string>{"C"})) << "the walk goes on after A";

    ASSERT_EQ(ktdbDictRemove(states, "A"), kRtNorm);
    EXPECT_EQ(ktdbDictSearch(states, "A", 0), nullptr);
    // Removing a key that is no longer there returns kRtError.
    EXPECT_EQ(ktdbDictRemove(states, "A"), kRtError);
    EXPECT_EQ(walk(true), (std::vector<std::string>{"C"}));

    ktds_name b2;
    makeRecord("B2", b2);
    EXPECT_EQ(ktdbDictAdd(states, "B", b2), kRtNorm) << "an erased entry's key is free";
    // b stays erased while b2 takes its old key. The second ktdbEntDel still brings b back, and
    // ktdbEntGet reads it again.
    ASSERT_EQ(ktdbEntDel(b), kRtNorm) << "a second EntDel unerases";
    EXPECT_TRUE(List(ktdbEntGet(b)));
}

TEST_F(ListDictionaries, NamedObjectDictionaryLeadsToTheDrawingsDictionaries) {
    ktds_name nod;
    ASSERT_EQ(ktdbNamedObjDict(nod), kRtNorm);
    EXPECT_EQ(idOf(nod), db.namedObjectsDictionaryId());
    List styles(ktdbDictSearch(nod, "acad_plotstylename", 0));
    ASSERT_TRUE(styles);
    EXPECT_STREQ(item(styles.get(), 0)->resval.rstring, "ACDBDICTIONARYWDFLT");

    // With no working database, the dictionary lookup, the table walk and the application registry
    // all fail.
    ktdbSetWorkingDatabase(nullptr);
    EXPECT_EQ(ktdbNamedObjDict(nod), kRtError);
    EXPECT_EQ(ktdbTblNext("LAYER", 1), nullptr);
    EXPECT_EQ(ktdbRegApp("APP"), kRtError);
}

TEST_F(ListDictionaries, TableWalksSkipErasedRecordsAndGoOnAfterASearch) {
    for (const char* name : {"A-Wall", "A-Door", "A-Glaz"})
        addLayer(name);
    ktds_name door;
    // The layer is found through the database implementation and then erased through the list
    // interface.
    nameOf(KtDbObjectId(db.impl().recordByName("LAYER", "A-Door")), door);
    ASSERT_EQ(ktdbEntDel(door), kRtNorm);

    std::vector<std::string> names;
    // The first call names the table in lower case and the rest in upper case; both reach the
    // layer table. The expected order is read from the implementation's record slots, skipping
    // erased ones, so A-Door must be missing from names.
    for (List l(ktdbTblNext("layer", 1)); l; l.reset(ktdbTblNext("LAYER", 0)))
        names.push_back(item(l.get(), 2)->resval.rstring);
    std::vector<std::string> live;
    for (KtDbSlot* s : db.impl().table("LAYER")->records)
        if (!s->erased)
            live.push_back(std::string(s->object->tags().stringOr(2, "")));
    EXPECT_EQ(names, live);
    EXPECT_EQ(names.back(), "A-Glaz");
    EXPECT_EQ(ktdbTblNext("LAYER", 0), nullptr) << "the walk stays at its end";

    // A search with 1 moves the walk to A-Wall. The next step skips the erased A-Door and lands on
    // A-Glaz.
    List wall(ktdbTblSearch("LAYER", "a-wall", 1));
    ASSERT_TRUE(wall);
    List next(ktdbTblNext("LAYER", 0));
    ASSERT_TRUE(next);
    EXPECT_STREQ(item(next.get(), 2)->resval.rstring, "A-Glaz");
    EXPECT_EQ(ktdbTblSearch("LAYER", "A-Door", 0), nullptr);
    EXPECT_EQ(ktdbTblSearch("NOTATABLE", "0", 0), nullptr);

    ktds_name zero;
    nameOf(db.layerZero(), zero);
    EXPECT_EQ(ktdbEntDel(zero), kRtError) << "layer 0 stays";
}

TEST_F(ListDictionaries, BlockSearchReportsTheBlockEntitysFlagsAndPath) {
    KtDbBlockTable* blocks = nullptr;
    ASSERT_EQ(ktdbOpenObject(blocks, db.blockTableId(), KtDb::kForWrite), Morv::eOk);
    auto* site = new KtDbBlockTableRecord();
    site->setName("Site");
    ASSERT_EQ(blocks->add(site), Morv::eOk);
    site->close();
    blocks->close();

    // The block is found by a lower-case name, and the list returned is its BLOCK entity's list;
    // its first item, -1, names that entity.
    List l(ktdbTblSearch("BLOCK", "site", 0));
    ASSERT_TRUE(l);
    EXPECT_STREQ(item(l.get(), 0)->resval.rstring, "BLOCK");
    EXPECT_STREQ(item(l.get(), 2)->resval.rstring, "Site");
    ASSERT_NE(item(l.get(), 70), nullptr);

    // Made an external reference through its BLOCK entity's list.
    List edit(ktutBuildList(-1, l->resval.rlname, 70, 4, 1, "site.dxf", 0));
    ASSERT_EQ(ktdbEntMod(edit.get()), kRtNorm);
    l.reset(ktdbTblSearch("BLOCK", "Site", 0));
    EXPECT_EQ(item(l.get(), 70)->resval.rint, 4);
    EXPECT_STREQ(item(l.get(), 1)->resval.rstring, "site.dxf");
    KtDbBlockTableRecord* rec = nullptr;
    ASSERT_EQ(ktdbOpenObject(rec, KtDbObjectId(db.impl().recordByName("BLOCK_RECORD", "Site")),
                             KtDb::kForRead),
              Morv::eOk);
    EXPECT_TRUE(rec->isFromExternalReference());
    EXPECT_EQ(rec->pathName(), "site.dxf");
    rec->close();
}

TEST_F(ListDictionaries, RegAppRegistersOnceAndEnablesExtendedData) {
    ktds_name rec;
    makeRecord("A", rec);
    // Extended data of QmTools: ktdbEntMod refuses it until that name is registered.
    List x(ktutBuildList(-1, rec, -3, 1001, "QmTools", 1000, "v1", 1070, 3, 0));
    EXPECT_EQ(ktdbEntMod(x.get()), kRtError);
    EXPECT_EQ(ktdbRegApp("QmTools"), kRtNorm);
    // Registered names ignore case, so registering the same name in capitals is refused.
    EXPECT_EQ(ktdbRegApp("QMTOOLS"), kRtError);
    ASSERT_EQ(ktdbEntMod(x.get()), kRtNorm);
    List apps(ktutBuildList(kRtStr, "QmTools", 0));
    List got(ktdbEntGetX(rec, apps.get()));
    ASSERT_NE(item(got.get(), 1070), nullptr);
    EXPECT_EQ(item(got.get(), 1070)->resval.rint, 3);
    ASSERT_NE(item(got.get(), 1), nullptr) << "a list of extended data alone keeps the data";
    EXPECT_STREQ(item(got.get(), 1)->resval.rstring, "A");
}

TEST_F(ListDictionaries, ExtendedDataAppendedToADictionarysListComeAndGo) {
    ktds_name rec;
    makeRecord("A", rec);
    ASSERT_EQ(ktdbDictAdd(states, "A", rec), kRtNorm);
    ASSERT_EQ(ktdbRegApp("AcLayerTools"), kRtNorm);
    // Hangs tail on the last item of list; list must not be null.
    auto append = [](resbuf* list, resbuf* tail) {
        resbuf* last = list;
        while (last->rbnext)
            last = last->rbnext;
        last->rbnext = tail;
    };
    List l(ktdbEntGet(states));
    // The dictionary's own list from ktdbEntGet goes back with a -3 block at its end; the 3 and
    // 350 groups it carries leave the entries in place.
    append(l.get(), ktutBuildList(-3, 1001, "AcLayerTools", 1000, "1F", 1000, "0", 0));
    ASSERT_EQ(ktdbEntMod(l.get()), kRtNorm);
    List apps(ktutBuildList(kRtStr, "AcLayerTools", 0));
    List got(ktdbEntGetX(states, apps.get()));
    ASSERT_NE(item(got.get(), 1000, 1), nullptr);
    // Index 1 picks the second 1000 group, so both values arrived in order.
    EXPECT_STREQ(item(got.get(), 1000, 1)->resval.rstring, "0");
    EXPECT_STREQ(item(got.get(), 3)->resval.rstring, "A") << "the entries stay";

    l.reset(ktdbEntGet(states));
    // A -3 block that names the application with no data after it removes that application's data,
    // so no -3 comes back.
    append(l.get(), ktutBuildList(-3, 1001, "AcLayerTools", 0));
    ASSERT_EQ(ktdbEntMod(l.get()), kRtNorm);
    got.reset(ktdbEntGetX(states, apps.get()));
    EXPECT_EQ(item(got.get(), -3), nullptr);
    EXPECT_TRUE(List(ktdbDictSearch(states, "A", 0)));
}

TEST_F(ListDictionaries, AnXrecordsDataBecomeTheListsData) {
    ktds_name rec;
    makeRecord("A", rec);
    // The groups after the subclass marker replace the record's whole data: "A" goes, and "B", the
    // 70 and "C" come in the order given.
    List l(ktutBuildList(-1, rec, 100, "AcDbXrecord", 1, "B", 70, 2, 1, "C", 0));
    ASSERT_EQ(ktdbEntMod(l.get()), kRtNorm);
    List got(ktdbEntGet(rec));
    // 330 and 280 are not in the edit list; they come back from the record itself.
    std::vector<int> expected{-1, 0, 5, 330, 100, 280, 1, 70, 1};
    EXPECT_EQ(codesOf(got.get()), expected) << "the cloning flag stays, the old data go";
    EXPECT_STREQ(item(got.get(), 1)->resval.rstring, "B");
    EXPECT_STREQ(item(got.get(), 1, 1)->resval.rstring, "C");
}

} // namespace
