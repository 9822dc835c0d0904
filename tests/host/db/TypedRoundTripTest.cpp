/*
 * Builds a drawing in code, with a layer carrying several properties and an extension dictionary,
 * a layer states dictionary, a block whose entity is on that layer, an insert of the block and a
 * paper-space viewport freezing the layer. It writes the drawing to DXF text, reads it into a
 * fresh database and checks that each property came back with no warning. It also checks that
 * usage data counts a layer as in use when its only entity lies in a block definition.
 */
#include "DxfFiler.h"
#include "KtDbDictionary.h"
#include "KtDbLayerStateManager.h"
#include "DrawingBuilders.h"

namespace {

// The status of getAt is not checked, so an unknown name leaves the id null, which the caller
// tests with isNull.
KtDbObjectId layerNamed(KtDbDatabase& db, std::string_view name) {
    KtDbLayerTable* t = nullptr;
    EXPECT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForRead), Morv::eOk);
    KtDbObjectId id;
    t->getAt(name, id);
    t->close();
    return id;
}

// Objects made in code are complete enough that a save and a load give them back, with
// no repair reported.
TEST(TypedObjects, MadeInCodeSurviveASaveAndALoad) {
    KtDbDatabase db;
    KtDbObjectId walls = addLayer(db, "A-WALL");
    ASSERT_EQ(change<KtDbLayerTableRecord>(walls,
                                           [](KtDbLayerTableRecord* l) {
                                               l->setIsOff(true);
                                               l->setIsLocked(true);
                                               l->setTrueColor(0x336699, 5, "BOOK$BLUE");
                                               l->setLineWeight(35);
                                               l->setTransparency(77);
                                               l->setDescription("Walls");
                                               return l->createExtensionDictionary();
                                           }),
              Morv::eOk);
    // The call with true must yield a dictionary here; the reloaded database is asked with false
    // and must still have one, so it came through the file.
    ASSERT_FALSE(db.getLayerStateManager()->layerStatesDictionaryId(true).isNull());
    KtDbObjectId chair = addBlock(db, "CHAIR");
    addEntity(chair, "A-WALL");
    auto* insert = new KtDbBlockReference();
    insert->setBlockTableRecord(chair);
    addEntity(db.modelSpaceId(), "0", insert);
    KtDbObjectId vp = addEntity(db.paperSpaceId(), "0", new KtDbViewport());
    ASSERT_EQ(change<KtDbViewport>(vp, [&](auto* v) { return v->freezeLayersInViewport({walls}); }),
              Morv::eOk);

    std::string text;
    KtDbFileReport report;
    ASSERT_EQ(ktdxfWriteBuffer(db, text, &report), Morv::eOk) << report.error;
    KtDbDatabase again(false);
    ASSERT_EQ(ktdxfReadBuffer(again, text, "again.dxf", &report), Morv::eOk) << report.error;
    // gtest streams the message only on failure, so front() is reached only when there is a
    // warning.
    EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();

    // The layer was made as "A-WALL", so the lookup is expected to ignore case.
    KtDbObjectId w = layerNamed(again, "a-wall");
    ASSERT_FALSE(w.isNull());
    read<KtDbLayerTableRecord>(w, [](KtDbLayerTableRecord* l) {
        EXPECT_TRUE(l->isOff());
        EXPECT_TRUE(l->isLocked());
        EXPECT_EQ(l->trueColor(), 0x336699u);
        EXPECT_EQ(l->colorBookName(), "BOOK$BLUE");
        EXPECT_EQ(l->lineWeight(), 35);
        EXPECT_EQ(l->transparency(), 77);
        EXPECT_EQ(l->description(), "Walls");
        // The plot style was never set, yet "Normal" must come back.
        EXPECT_EQ(l->plotStyleName(), "Normal");
        EXPECT_FALSE(l->extensionDictionary().isNull());
        return 0;
    });
    EXPECT_FALSE(again.getLayerStateManager()->layerStatesDictionaryId(false).isNull());

    KtDbLayerTable* t = nullptr;
    ASSERT_EQ(ktdbOpenObject(t, again.layerTableId(), KtDb::kForRead), Morv::eOk);
    ASSERT_EQ(t->generateUsageData(), Morv::eOk);
    t->close();
    EXPECT_TRUE(read<KtDbLayerTableRecord>(w, [](auto* l) { return l->isInUse(); }))
        << "its only entity is in a block definition";

    KtDbBlockTableRecord* ps = nullptr;
    ASSERT_EQ(ktdbOpenObject(ps, again.paperSpaceId(), KtDb::kForRead), Morv::eOk);
    KtDbBlockTableRecordIterator* it = nullptr;
    ASSERT_EQ(ps->newIterator(it), Morv::eOk);
    // done() being false means paper space holds an entity, and the first is the viewport added
    // above.
    ASSERT_FALSE(it->done());
    KtDbViewport* v = nullptr;
    ASSERT_EQ(ktdbOpenObject(v, it->objectId(), KtDb::kForRead), Morv::eOk);
    EXPECT_TRUE(v->isLayerFrozenInViewport(w));
    v->close();
    // The iterator belongs to the caller and is deleted before its block record is closed.
    delete it;
    ps->close();
}

} // namespace
