// Isolate support: what LayIso records (the state and the context on the layer states
// dictionary), and what each of the two unisolate functions puts back and forgets.

#include "KtApDocManager.h"
#include "KtDbDictionary.h"
#include "KtDbLayerStateManager.h"
#include "KtDbXData.h"
#include "KtEdSysVar.h"
#include "LayoutDrawing.h"
#include "TempSettingsHome.h"
#include "frame/QmLayerAppsModule.h"

#include <gtest/gtest.h>

namespace {

// The defaults describe a layer that is on, thawed and unlocked with colour index 7.
struct Look {
    bool off = false, frozen = false, locked = false;
    int color = 7;
    bool operator==(const Look&) const = default;
};

class LayerIsolate : public testing::Test {
protected:
    // Each test works in a new document from the document manager. TearDown closes every document,
    // so the next test starts from none.
    void SetUp() override {
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
    }
    void TearDown() override { ktDocManagerPtr()->closeAll(); }

    Look look(KtDbObjectId layer) {
        return read<KtDbLayerTableRecord>(layer, [](KtDbLayerTableRecord* l) {
            return Look{l->isOff(), l->isFrozen(), l->isLocked(), l->color().colorIndex()};
        });
    }
    // What the host's isolate command does after LayIso: the other layers off and locked.
    void isolate(std::initializer_list<KtDbObjectId> others) {
        // Each layer is opened for write on its own. The lambda's result is what change returns,
        // so the status of the lock call decides the ASSERT.
        for (KtDbObjectId id : others)
            ASSERT_EQ(change<KtDbLayerTableRecord>(id,
                                                   [](KtDbLayerTableRecord* l) {
                                                       l->setIsOff(true);
                                                       return l->setIsLocked(true);
                                                   }),
                      Morv::eOk);
    }
    // context() treats a null id from here as no isolation context.
    KtDbObjectId dictionary() { return db->getLayerStateManager()->layerStatesDictionaryId(false); }
    // The isolation context: the two texts after the application's name; empty without.
    std::vector<std::string> context() {
        const KtDbObjectId dict = dictionary();
        // No layer states dictionary means no context: an empty list, not an error.
        if (dict.isNull())
            return {};
        return read<KtDbObject>(dict, [](KtDbObject* o) {
            KtDbTagList groups;
            std::vector<std::string> items;
            // Every value of the xdata group is kept in order. The tests expect two: the active
            // layout's handle, then a viewport handle or "0".
            if (ktdbGetXData(o, "AcLayerTools", groups))
                for (std::size_t i = 0; i < groups.size(); ++i)
                    items.emplace_back(groups.value(i));
            return items;
        });
    }
    bool hasState() { return db->getLayerStateManager()->hasLayerState("_LAYISO_STATE"); }

    TempSettingsHome home_;
    KtDbDatabase* db = nullptr;
};

// Runs LayIso in model space, on the sheet of Layout1 and in its viewport 2. The second text is
// viewport 2's handle only in the floating viewport, and "0" in model space and on the sheet.
TEST_F(LayerIsolate, RecordsTheStateAndTheLayoutAndViewportThatWereCurrent) {
    LayoutDrawing d(*db);
    KtDbLayoutManager layouts(db);
    struct Case {
        const char* where;
        int viewport; // 0: model space, 1: the sheet, 2: a floating viewport
    };
    // LayIso runs three times in one document and each pass still finds exactly two texts, so a
    // later call replaces the earlier context rather than adding to it.
    for (Case c : {Case{"model", 0}, Case{"sheet", 1}, Case{"floating viewport", 2}}) {
        SCOPED_TRACE(c.where);
        if (c.viewport == 0) {
            ASSERT_EQ(layouts.setCurrentLayout("Model"), Morv::eOk);
        } else {
            ASSERT_EQ(layouts.setCurrentLayout("Layout1"), Morv::eOk);
            ASSERT_EQ(layouts.setCurrentViewportNumber(c.viewport), Morv::eOk);
        }
        LayIso();
        EXPECT_TRUE(hasState());
        const std::vector<std::string> items = context();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0], layouts.getActiveLayoutId().handle().ascii());
        EXPECT_EQ(items[1], c.viewport == 2 ? d.vp2.handle().ascii() : "0");
    }
}

TEST_F(LayerIsolate, EitherUnisolatePutsTheFiveSettingsBackAndForgetsTheIsolation) {
    // The loop closes and reopens a document on each pass, so the second function does not see
    // what the first restored.
    for (int (*unisolate)() : {&LayUnisoNew, &LayUniso}) {
        SCOPED_TRACE(unisolate == &LayUniso ? "LayUniso" : "LayUnisoNew");
        ktDocManagerPtr()->closeAll();
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        const KtDbObjectId walls = addLayer(*db, "Walls");
        const KtDbObjectId doors = addLayer(*db, "Doors");
        const KtDbObjectId text = addLayer(*db, "Text", [](KtDbLayerTableRecord* l) {
            l->setIsFrozen(true); // stays frozen: it was so before isolating
        });
        ASSERT_EQ(ktedSetVarString("CLAYER", "Walls"), kRtNorm);
        // The looks are taken before LayIso so the test can show that exactly these come back.
        const Look doorsBefore = look(doors), textBefore = look(text);

        // LayIso records, and isolate stands in for the host's command by turning Doors and Text
        // off and locked. Then Doors' colour, CLAYER and the current layout are changed, to see
        // what the unisolate puts back and what it leaves.
        LayIso();
        isolate({doors, text});
        ASSERT_EQ(change<KtDbLayerTableRecord>(
                      doors, [](KtDbLayerTableRecord* l) { return l->setColorIndex(3); }),
                  Morv::eOk);
        ASSERT_EQ(ktedSetVarString("CLAYER", "0"), kRtNorm);
        KtDbLayoutManager(db).setCurrentLayout("Layout1");

        // A result of 1 means a restore took place: Doors is on and unlocked again but keeps
        // colour 3, Text comes back frozen, Walls is on, and model space is current again.
        EXPECT_EQ(unisolate(), 1);
        Look doorsAfter = doorsBefore;
        doorsAfter.color = 3; // changed while isolated: not an isolate setting
        EXPECT_EQ(look(doors), doorsAfter);
        EXPECT_EQ(look(text), textBefore);
        EXPECT_FALSE(look(walls).off);
        EXPECT_TRUE(db->tilemode()) << "the layout of the isolation is current again";
        EXPECT_FALSE(hasState());
        EXPECT_TRUE(context().empty());

        // Nothing is recorded any more: both give 0 and change nothing.
        EXPECT_EQ(LayUniso(), 0);
        EXPECT_EQ(LayUnisoNew(), 0);
        EXPECT_EQ(look(doors), doorsAfter);
    }
}

// With the state deleted but the context kept, LayUnisoNew returns 0 and leaves the context.
// LayUniso then returns 1, leaves Doors as isolated and removes the context.
TEST_F(LayerIsolate, TheModulesUnisolateWithAContextButNoStateOnlyForgetsTheContext) {
    const KtDbObjectId doors = addLayer(*db, "Doors");
    LayIso();
    isolate({doors});
    ASSERT_EQ(db->getLayerStateManager()->deleteLayerState("_LAYISO_STATE"), Morv::eOk);
    const Look isolated = look(doors);

    EXPECT_EQ(LayUnisoNew(), 0) << "the host's needs the state";
    EXPECT_EQ(context().size(), 2u);
    EXPECT_EQ(LayUniso(), 1);
    EXPECT_EQ(look(doors), isolated);
    EXPECT_TRUE(context().empty());
}

// The reverse case: with the xdata removed from the dictionary but the state kept, LayUnisoNew
// returns 0 and changes neither the state nor the layers.
TEST_F(LayerIsolate, TheHostsUnisolateWithAStateButNoContextLeavesTheState) {
    const KtDbObjectId doors = addLayer(*db, "Doors");
    LayIso();
    isolate({doors});
    ASSERT_EQ(change<KtDbObject>(dictionary(),
                                 [](KtDbObject* o) { return ktdbRemoveXData(o, "AcLayerTools"); }),
              Morv::eOk);
    EXPECT_EQ(LayUnisoNew(), 0);
    EXPECT_TRUE(hasState());
    EXPECT_TRUE(look(doors).off);
}

// LayoutDrawing has Furniture frozen in viewport 2 before any isolation. The simulated isolate
// freezes only Walls and Doors there, so only those two must thaw.
TEST_F(LayerIsolate, UnisolatingInTheFloatingViewportThawsWhatIsolatingFroze) {
    LayoutDrawing d(*db);
    KtDbLayoutManager layouts(db);
    ASSERT_EQ(layouts.setCurrentLayout("Layout1"), Morv::eOk);
    ASSERT_EQ(layouts.setCurrentViewportNumber(2), Morv::eOk);
    auto frozenInVp2 = [&](KtDbObjectId layer) {
        return read<KtDbViewport>(
            d.vp2, [&](KtDbViewport* vp) { return vp->isLayerFrozenInViewport(layer); });
    };
    for (int (*unisolate)() : {&LayUnisoNew, &LayUniso}) {
        SCOPED_TRACE(unisolate == &LayUniso ? "LayUniso" : "LayUnisoNew");
        // Viewport 2 is current at each LayIso, so the recorded context names it.
        LayIso();
        // The host's "Vpfreeze" isolate: the other layers frozen in this viewport only.
        ASSERT_EQ(change<KtDbViewport>(d.vp2,
                                       [&](KtDbViewport* vp) {
                                           return vp->freezeLayersInViewport({d.walls, d.doors});
                                       }),
                  Morv::eOk);
        // Viewport 3 is made current before unisolating, so the thaw has to follow the recorded
        // viewport while the current viewport number stays 3.
        ASSERT_EQ(layouts.setCurrentViewportNumber(3), Morv::eOk);
        EXPECT_EQ(unisolate(), 1);
        EXPECT_EQ(layouts.currentViewportNumber(), 3) << "only the layout is made current";
        EXPECT_FALSE(frozenInVp2(d.walls));
        EXPECT_FALSE(frozenInVp2(d.doors));
        EXPECT_TRUE(frozenInVp2(d.furniture)) << "frozen there before isolating";
        // Viewport 2 is made current again so the next pass's LayIso records it.
        ASSERT_EQ(layouts.setCurrentViewportNumber(2), Morv::eOk);
    }
}

} // namespace
