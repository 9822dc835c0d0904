/*
 * Tests entities, block table records, block references, viewports, the object factory and
 * layouts. As used here, the change and read helpers run a lambda on an object and return the
 * lambda's result, and groupText renders groups as "code value" lines. Entities are added through
 * addEntity to a block and checked through their written groups or their accessors.
 */
#include "KtDbDatabaseImpl.h"
#include "KtDbDictionary.h"
#include "KtDbLayout.h"
#include "KtDbObjectFactory.h"
#include "DrawingBuilders.h"

namespace {

// While the layer is locked, opening for write and upgradeOpen both return eOnLockedLayer, but
// opening for read still works. Once the layer is unlocked, changes succeed.
TEST(Entity, OnALockedLayerRefusesToOpenForWrite) {
    KtDbDatabase db;
    KtDbObjectId layer = addLayer(db, "Locked");
    KtDbObjectId line = addEntity(db.modelSpaceId(), "locked");
    ASSERT_EQ(change<KtDbLayerTableRecord>(layer, [](auto* l) { return l->setIsLocked(true); }),
              Morv::eOk);
    KtDbEntity* e = nullptr;
    EXPECT_EQ(ktdbOpenObject(e, line, KtDb::kForWrite), Morv::eOnLockedLayer);
    ASSERT_EQ(ktdbOpenObject(e, line, KtDb::kForRead), Morv::eOk);
    EXPECT_EQ(e->upgradeOpen(), Morv::eOnLockedLayer);
    e->close();
    ASSERT_EQ(change<KtDbLayerTableRecord>(layer, [](auto* l) { return l->setIsLocked(false); }),
              Morv::eOk);
    EXPECT_EQ(change<KtDbEntity>(line, [](auto* e) { return e->setColorIndex(1); }), Morv::eOk);
}

// The layer is written with the layer's own spelling "Walls" although it was set as "WALLS", and
// "continuous" becomes "Continuous". RGB 1,2,3 is written as 420 66051, that is 0x010203, after a
// 62 group. Setting a layer that does not exist returns eKeyNotFound.
TEST(Entity, CommonPropertiesLiveInTheEntitySubclass) {
    KtDbDatabase db;
    addLayer(db, "Walls");
    KtDbObjectId line = addEntity(db.modelSpaceId(), "WALLS");
    ASSERT_EQ(change<KtDbEntity>(line,
                                 [](KtDbEntity* e) {
                                     KtCmColor c;
                                     c.setRGB(1, 2, 3);
                                     e->setColor(c);
                                     e->setLinetype("continuous");
                                     return e->setLineWeight(-2);
                                 }),
              Morv::eOk);
    std::string text = groupText(line);
    EXPECT_NE(text.find("100 AcDbEntity\n8 Walls\n6 Continuous\n62 "), std::string::npos) << text;
    EXPECT_NE(text.find("370 -2\n420 66051\n100 AcDbLine\n"), std::string::npos) << text;
    EXPECT_EQ(change<KtDbEntity>(line, [](auto* e) { return e->setLayer("NoSuchLayer"); }),
              Morv::eKeyNotFound);
    EXPECT_EQ(read<KtDbEntity>(line, [](auto* e) { return e->blockId(); }), db.modelSpaceId());
}

// Collects a block's entity ids through its iterator. The caller deletes the iterator and the
// record is closed before returning.
std::vector<KtDbObjectId> entitiesOf(KtDbObjectId block) {
    std::vector<KtDbObjectId> ids;
    KtDbBlockTableRecord* rec = nullptr;
    EXPECT_EQ(ktdbOpenObject(rec, block, KtDb::kForRead), Morv::eOk);
    KtDbBlockTableRecordIterator* it = nullptr;
    EXPECT_EQ(rec->newIterator(it), Morv::eOk);
    for (; !it->done(); it->step())
        ids.push_back(it->objectId());
    delete it;
    rec->close();
    return ids;
}

// Each block yields only its own entities in the order they were added. Erased entities are
// skipped.
TEST(BlockTableRecord, IteratesItsOwnEntitiesWhereverTheyAreKept) {
    KtDbDatabase db;
    KtDbObjectId chair = addBlock(db, "CHAIR");
    KtDbObjectId m1 = addEntity(db.modelSpaceId(), "0");
    KtDbObjectId p1 = addEntity(db.paperSpaceId(), "0");
    KtDbObjectId c1 = addEntity(chair, "0");
    KtDbObjectId m2 = addEntity(db.modelSpaceId(), "0");
    KtDbObjectId gone = addEntity(db.modelSpaceId(), "0");
    ASSERT_EQ(change<KtDbEntity>(gone, [](auto* e) { return e->erase(); }), Morv::eOk);
    using V = std::vector<KtDbObjectId>;
    EXPECT_EQ(entitiesOf(db.modelSpaceId()), (V{m1, m2}));
    EXPECT_EQ(entitiesOf(db.paperSpaceId()), (V{p1}));
    EXPECT_EQ(entitiesOf(chair), (V{c1}));
    EXPECT_TRUE(read<KtDbEntity>(p1, [](auto* e) { return e->isInPaperSpace(); }));
    // A new block is written as BLOCK, its entities, ENDBLK.
    KtDbBlockInfo* info = db.impl().blockOf(chair.slot());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->entities, std::vector<KtDbSlot*>{c1.slot()});
    EXPECT_NE(groupText(KtDbObjectId(info->begin)).find("100 AcDbBlockBegin\n2 CHAIR\n70 0\n"),
              std::string::npos);
    EXPECT_EQ(info->end->object->dxfName(), "ENDBLK");
}

TEST(BlockTableRecord, ExternalReferenceIsKnownFromTheBlockEntity) {
    KtDbDatabase db;
    KtDbObjectId xref = addBlock(db, "SITE");
    ASSERT_EQ(change<KtDbBlockTableRecord>(xref,
                                           [](KtDbBlockTableRecord* r) {
                                               EXPECT_FALSE(r->isFromExternalReference());
                                               return r->setPathName("../site/plan.dxf");
                                           }),
              Morv::eOk);
    // Whether a block is an external reference follows the 70 flags of its BLOCK entity and not
    // the path name: 4 and 8 make it one, and 0 does not. The path name stays as set.
    for (int flags : {4, 8, 0}) {
        ASSERT_EQ(change<KtDbBlockBegin>(
                      read<KtDbBlockTableRecord>(xref, [](auto* r) { return r->blockBeginId(); }),
                      [&](KtDbBlockBegin* b) {
                          KtDbTagList& t = b->tagsForWrite();
                          // This overwrites the value of the existing 70 group in place.
                          t.set(static_cast<std::size_t>(t.findData(70)), std::to_string(flags));
                          return Morv::eOk;
                      }),
                  Morv::eOk);
        EXPECT_EQ(
            read<KtDbBlockTableRecord>(xref, [](auto* r) { return r->isFromExternalReference(); }),
            flags != 0)
            << flags;
    }
    EXPECT_EQ(read<KtDbBlockTableRecord>(xref, [](auto* r) { return r->pathName(); }),
              "../site/plan.dxf");
    EXPECT_TRUE(
        read<KtDbBlockTableRecord>(db.paperSpaceId(), [](auto* r) { return r->isLayout(); }));
}

// The reference holds the record's id, so the new name shows through blockName after the rename.
TEST(BlockReference, FollowsItsBlockThroughARename) {
    KtDbDatabase db;
    KtDbObjectId chair = addBlock(db, "CHAIR");
    auto* insert = new KtDbBlockReference();
    ASSERT_EQ(insert->setBlockTableRecord(chair), Morv::eOk);
    ASSERT_EQ(insert->setPosition({1, 2, 0}), Morv::eOk);
    KtDbObjectId ref = addEntity(db.modelSpaceId(), "0", insert);
    ASSERT_EQ(change<KtDbBlockTableRecord>(chair, [](auto* r) { return r->setName("SEAT"); }),
              Morv::eOk);
    EXPECT_EQ(read<KtDbBlockReference>(ref, [](auto* r) { return r->blockName(); }), "SEAT");
    EXPECT_EQ(read<KtDbBlockReference>(ref, [](auto* r) { return r->blockTableRecord(); }), chair);
    EXPECT_EQ(read<KtDbBlockReference>(ref, [](auto* r) { return r->position(); }),
              (KtGePoint3d{1, 2, 0}));
}

// Freezing the same layers a second time adds no duplicates, and they stay in the order first
// given. They are written as 331 groups before group 90.
TEST(Viewport, FreezesAndThawsLayersInItsFrozenList) {
    KtDbDatabase db;
    KtDbObjectId a = addLayer(db, "A"), b = addLayer(db, "B"), c = addLayer(db, "C");
    KtDbObjectId vp = addEntity(db.paperSpaceId(), "0", new KtDbViewport());
    ASSERT_EQ(change<KtDbViewport>(vp,
                                   [&](KtDbViewport* v) {
                                       v->freezeLayersInViewport({a, b});
                                       return v->freezeLayersInViewport({b, a});
                                   }),
              Morv::eOk);
    std::string text = groupText(vp);
    EXPECT_NE(text.find("72 1000\n331 " + KtDbObject::handleText(a) + "\n331 " +
                        KtDbObject::handleText(b) + "\n90 "),
              std::string::npos)
        << text;
    // Some writers list frozen layers in 341 groups.
    ASSERT_EQ(change<KtDbViewport>(vp,
                                   [&](KtDbViewport* v) {
                                       KtDbTagList& t = v->tagsForWrite();
                                       // The 341 group goes just before group 90. It is read as
                                       // frozen too and is listed after the 331 layers.
                                       t.insert(static_cast<std::size_t>(t.findData(90)), 341,
                                                KtDbObject::handleText(c));
                                       return Morv::eOk;
                                   }),
              Morv::eOk);
    std::vector<KtDbObjectId> frozen;
    read<KtDbViewport>(vp, [&](auto* v) { return v->getFrozenLayerList(frozen); });
    EXPECT_EQ(frozen, (std::vector<KtDbObjectId>{a, b, c}));
    // Thawing removes layers whether they were listed in 331 or in 341 groups.
    ASSERT_EQ(change<KtDbViewport>(vp,
                                   [&](auto* v) {
                                       return v->thawLayersInViewport({a, c});
                                   }),
              Morv::eOk);
    read<KtDbViewport>(vp, [&](auto* v) { return v->getFrozenLayerList(frozen); });
    EXPECT_EQ(frozen, std::vector<KtDbObjectId>{b});
    EXPECT_TRUE(read<KtDbViewport>(vp, [&](auto* v) { return v->isLayerFrozenInViewport(b); }));
    EXPECT_FALSE(read<KtDbViewport>(vp, [&](auto* v) { return v->isLayerFrozenInViewport(a); }));
}

// TABLE objects are typed by their group 2. Unknown types become a plain KtDbEntity or KtDbObject,
// depending on whether they were found among the entities. Every object keeps its groups
// unchanged, including the 1000 group.
TEST(ObjectFactory, MakesTheTypedClassOrKeepsTheGroupsGenerically) {
    const struct {
        const char* type;
        const char* tableOf; // group 2 of a TABLE
        bool inEntities;
        const KtRxClass* expected;
    } cases[] = {
        {"TABLE", "LAYER", false, KtDbLayerTable::desc()},
        {"TABLE", "BLOCK_RECORD", false, KtDbBlockTable::desc()},
        {"TABLE", "ACAD_PROXY_TABLE", false, KtDbSymbolTable::desc()},
        {"LAYER", nullptr, false, KtDbLayerTableRecord::desc()},
        {"APPID", nullptr, false, KtDbRegAppTableRecord::desc()},
        {"ACDBDICTIONARYWDFLT", nullptr, false, KtDbDictionaryWithDefault::desc()},
        {"XRECORD", nullptr, false, KtDbXrecord::desc()},
        {"LAYOUT", nullptr, false, KtDbLayout::desc()},
        {"INSERT", nullptr, true, KtDbBlockReference::desc()},
        {"VIEWPORT", nullptr, true, KtDbViewport::desc()},
        {"MADEUPENTITY", nullptr, true, KtDbEntity::desc()},
        {"MADEUPOBJECT", nullptr, false, KtDbObject::desc()},
    };
    for (const auto& c : cases) {
        KtDbTagList groups;
        if (c.tableOf)
            groups.append(2, c.tableOf);
        groups.append(5, "1F");
        groups.append(1000, "kept");
        // The copy is taken before groups is moved into the factory.
        KtDbTagList copy = groups;
        std::unique_ptr<KtDbObject> obj = ktdbCreateObject(c.type, std::move(groups), c.inEntities);
        EXPECT_EQ(obj->isA(), c.expected) << c.type;
        EXPECT_EQ(obj->dxfName(), c.type);
        EXPECT_EQ(obj->tags(), copy) << c.type;
    }
}

} // namespace

namespace {

// Paper space and its layout refer to each other. The layout's name and tab order can be changed
// while it is open for write.
TEST(Layout, LinksItsBlockTableRecordBothWays) {
    KtDbDatabase db;
    KtDbObjectId layoutId =
        read<KtDbBlockTableRecord>(db.paperSpaceId(), [](auto* r) { return r->getLayoutId(); });
    ASSERT_FALSE(layoutId.isNull());
    KtDbLayout* layout = nullptr;
    ASSERT_EQ(ktdbOpenObject(layout, layoutId, KtDb::kForWrite), Morv::eOk);
    EXPECT_EQ(layout->getBlockTableRecordId(), db.paperSpaceId());
    EXPECT_FALSE(layout->isModelLayout());
    EXPECT_EQ(layout->setLayoutName("Sheet A1"), Morv::eOk);
    EXPECT_EQ(layout->setTabOrder(3), Morv::eOk);
    EXPECT_EQ(layout->getLayoutName(), "Sheet A1");
    EXPECT_EQ(layout->getTabOrder(), 3);
    // The plot settings have their own group 1; the layout's name is the one after its marker.
    std::string text = groupText(layout->tags());
    EXPECT_NE(text.find("100 AcDbLayout\n1 Sheet A1\n70 "), std::string::npos) << text;
    layout->close();
}

// Turning a viewport off writes 68 0 and sets 0x20000 in group 90: 32864 plus 131072 gives 163936.
// Turning it on again makes isOn true.
TEST(Viewport, TurnsOffAndOnThroughItsStatusGroups) {
    KtDbDatabase db;
    KtDbObjectId vp = addEntity(db.paperSpaceId(), "0", new KtDbViewport());
    EXPECT_TRUE(read<KtDbViewport>(vp, [](auto* v) { return v->isOn(); }));
    ASSERT_EQ(change<KtDbViewport>(vp, [](auto* v) { return v->setOff(); }), Morv::eOk);
    EXPECT_FALSE(read<KtDbViewport>(vp, [](auto* v) { return v->isOn(); }));
    EXPECT_NE(groupText(vp).find("68 0\n"), std::string::npos);
    EXPECT_NE(groupText(vp).find("90 163936\n"), std::string::npos) << "32864 with 0x20000";
    ASSERT_EQ(change<KtDbViewport>(vp, [](auto* v) { return v->setOn(); }), Morv::eOk);
    EXPECT_TRUE(read<KtDbViewport>(vp, [](auto* v) { return v->isOn(); }));
}

} // namespace
