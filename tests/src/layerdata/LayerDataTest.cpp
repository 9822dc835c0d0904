// The layer data object: every layer of the drawing as a data list in table order, the
// layers frozen in the current viewport, and writing back only the lists that changed.

#include "KtApDocManager.h"
#include "KtDbDatabaseReactor.h"
#include "KtDbLayoutManager.h"
#include "KtEdSysVar.h"
#include "LayoutDrawing.h"
#include "TempSettingsHome.h"
#include "layerdata/CMorvLayerP.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Collects the names of layer records modified while attached, to show which layers a write
// touched.
struct ModifiedLayers : KtDbDatabaseReactor {
    std::set<std::string> names;
    void objectModified(const KtDbDatabase*, const KtDbObject* obj) override {
        if (const auto* layer = KtDbLayerTableRecord::cast(obj))
            names.insert(layer->name());
    }
};

class LayerData : public testing::Test {
protected:
    void SetUp() override {
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
    }
    void TearDown() override { ktDocManagerPtr()->closeAll(); }

    // Points the data object at the test's database and at model or paper space. loadLayers comes
    // after this.
    CMorvLayerP& made(bool modelSpace) {
        data.setDatabase(db);
        data.setModelSpace(modelSpace);
        return data;
    }

    TempSettingsHome home_;
    KtDbDatabase* db = nullptr;
    CMorvLayerP data;
};

TEST_F(LayerData, LoadsEveryLayerInTableOrderAsListsTheStateManagerShares) {
    // Layer 0 comes first, then the added layers in the order they were added, not sorted by name.
    addLayers(*db, {"Zeta", "Alpha", "Mid"});
    ASSERT_EQ(made(true).loadLayers(), 1);
    EXPECT_EQ(data.layerNames(), (std::vector<std::string>{"0", "Zeta", "Alpha", "Mid"}));
    ASSERT_EQ(data.layerLists().size(), 4u);
    EXPECT_TRUE(data.stateManager().isModelSpace());
    EXPECT_EQ(data.stateManager().database(), db);
    const QmLayerDataMap& map = data.stateManager().layerMap();
    for (std::size_t i = 0; i < 4; ++i) {
        const resbuf* list = data.layerLists()[i];
        // Group 2 holds the layer name. The map entry for that name is the same list pointer, so
        // an edit made through the state manager's map is seen in layerLists.
        EXPECT_STREQ(qmFindGroup(list, 2)->resval.rstring, data.layerNames()[i].c_str());
        EXPECT_EQ(map.find(data.layerNames()[i]), list); // one list, two views
    }
    EXPECT_TRUE(data.viewportFrozenNames().empty());

    // Loading again starts afresh.
    ASSERT_EQ(data.loadLayers(), 1);
    // A second load replaces rather than appends: there are still four lists and four map entries.
    EXPECT_EQ(data.layerLists().size(), 4u);
    EXPECT_EQ(map.size(), 4u);
}

TEST_F(LayerData, InALayoutTheViewportsFrozenLayersAreNoted) {
    LayoutDrawing d(*db);
    KtDbLayoutManager layouts(db);
    ASSERT_EQ(layouts.setCurrentLayout("Layout1"), Morv::eOk);

    // On the sheet there is no viewport to look into: the layers load all the same.
    ASSERT_EQ(made(false).loadLayers(), 1);
    EXPECT_EQ(data.layerLists().size(), 5u);
    EXPECT_TRUE(data.viewportFrozenNames().empty());

    // Doors is frozen in viewport 3, so with that viewport current its name is noted.
    ASSERT_EQ(layouts.setCurrentViewportNumber(3), Morv::eOk);
    ASSERT_EQ(data.loadLayers(), 1);
    EXPECT_EQ(data.viewportFrozenNames(), std::vector<std::string>{"Doors"});

    // A viewport that cannot be opened stops the load with nothing loaded.
    KtDbViewport* vp = nullptr;
    // Viewport 3 is held open for write, so the load's open of it fails. The load returns 0 and
    // leaves both the lists and the map empty.
    ASSERT_EQ(ktdbOpenObject(vp, d.vp3, KtDb::kForWrite), Morv::eOk);
    EXPECT_EQ(data.loadLayers(), 0);
    vp->close();
    EXPECT_TRUE(data.layerLists().empty());
    EXPECT_TRUE(data.stateManager().layerMap().empty());
}

TEST_F(LayerData, NothingLoadsWithoutADocumentOrDatabase) {
    // A successful load comes first, so the empty lists at the end show that a failed load clears
    // what was loaded.
    EXPECT_EQ(made(true).loadLayers(), 1);
    data.setDatabase(nullptr);
    EXPECT_EQ(data.loadLayers(), 0);
    data.setDatabase(db);
    // With a database still set but every document closed, the load also gives 0.
    ktDocManagerPtr()->closeAll();
    EXPECT_EQ(data.loadLayers(), 0);
    EXPECT_TRUE(data.layerLists().empty());
    KtApDocument* doc = nullptr;
    ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
}

TEST_F(LayerData, WritesBackOnlyTheListsThatChangedAndSetsTheCurrentLayer) {
    addLayers(*db, {"A", "B", "C"});
    ASSERT_EQ(made(true).loadLayers(), 1);
    QmLayerDataMap& map = data.stateManager().layerMap();
    resbuf* b = map.find("B");
    // The sign of group 62 carries the off state and its magnitude the colour index, as the checks
    // below read back.
    qmFindGroup(b, 62)->resval.rint = -3; // off, colour 3
    resbuf* c = map.find("C");
    // C's list now differs from its record only in letter case, yet only B is written, so a
    // case-only difference in the name does not count as a change.
    qmFindGroup(c, 2)->resval.rstring[0] = 'c'; // only the letter case differs
    data.stateManager().setCurrentLayerName("B");

    ModifiedLayers modified;
    db->addReactor(&modified);
    // A result of 0 here goes with the write succeeding. The reactor sees only B modified, and
    // CLAYER follows the current name set on the state manager.
    EXPECT_EQ(data.writeChangedLayers(), 0);
    db->removeReactor(&modified);
    EXPECT_EQ(modified.names, std::set<std::string>{"B"});
    EXPECT_EQ(data.currentLayerName(), "B");
    std::string clayer;
    ASSERT_EQ(ktedGetVarString("CLAYER", clayer), kRtNorm);
    EXPECT_EQ(clayer, "B");
    read<KtDbLayerTable>(db->layerTableId(), [](KtDbLayerTable* t) {
        KtDbLayerTableRecord* rec = nullptr;
        EXPECT_EQ(t->getAt("B", rec, KtDb::kForRead), Morv::eOk);
        EXPECT_TRUE(rec->isOff());
        EXPECT_EQ(rec->colorIndex(), 3);
        rec->close();
        return 0;
    });
}

} // namespace
