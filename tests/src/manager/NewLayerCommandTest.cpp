// The manager window's new-layer command: the copy of the first selected layer (in a layout
// with its viewport freeze and overrides), CONTINUOUS without a selection, the group
// filters it joins, the notice when the current filter hides it, and the busy refusal.

#include "KtDbLayoutManager.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtLyLayerFilter.h"
#include "LayoutDrawing.h"
#include "ManagerFixture.h"
#include "QmResourceIds.h"
#include "manager/QmNewLayerCommand.h"

namespace {

// Records what the command asked the hooks to show, in call order, so tests check the user-visible
// outcome without any window.
struct Shown {
    std::vector<int> refusals; // text id, caption id, ...
    std::vector<int> notices;
};

class NewLayerCommand : public ManagerFixture {
protected:
    // The busy check answers with the given flag. Refusals are stored as text and caption pairs,
    // and notices are stored by id, all into shown.
    QmNewLayerHooks hooks(bool busy = false) {
        QmNewLayerHooks h;
        h.isBusy = [busy] { return busy; };
        h.refuse = [this](int text, int caption) {
            shown.refusals.insert(shown.refusals.end(), {text, caption});
        };
        h.notice = [this](int id) { shown.notices.push_back(id); };
        return h;
    }
    // The status of getAt is ignored, so an unknown name leaves the default-constructed id.
    KtDbObjectId linetype(const char* name) {
        return read<KtDbLinetypeTable>(db->linetypeTableId(), [&](auto* t) {
            KtDbObjectId id;
            t->getAt(name, id);
            return id;
        });
    }
    // The id must have a row in the manager's current snapshot, because find's result is used
    // directly.
    std::vector<const QmLayerEntry*> selection(QmLayerPropManager& m, KtDbObjectId id) {
        return {&m.Snapshot().find(id)->entry()};
    }
    Shown shown;
};

TEST_F(NewLayerCommand, CopiesTheFirstSelectedLayerWithItsViewportStateInALayout) {
    LayoutDrawing d(*db);
    KtDbLayoutManager layouts(db);
    // The command takes viewport freeze and overrides from the current viewport, so Layout1 and
    // viewport 2 are made current before any manager exists.
    ASSERT_EQ(layouts.setCurrentLayout("Layout1"), Morv::eOk);
    ASSERT_EQ(layouts.setCurrentViewportNumber(2), Morv::eOk);
    // Walls is red in viewport 2 (an override); give it a frozen state in viewport 2 as well
    // and properties of its own.
    KtDbViewport* vp = nullptr;
    ASSERT_EQ(ktdbOpenObject(vp, d.vp2, KtDb::kForWrite), Morv::eOk);
    vp->freezeLayersInViewport({d.walls});
    vp->close();
    // The copy's linetype is compared against this CONTINUOUS id at the end of each pass.
    const KtDbObjectId hidden = linetype("CONTINUOUS");
    // Every property set here is checked again on the copy below. Only the status of
    // setDescription is returned and asserted.
    ASSERT_EQ(change<KtDbLayerTableRecord>(d.walls,
                                           [](KtDbLayerTableRecord* l) {
                                               l->setIsLocked(true);
                                               l->setColorIndex(5);
                                               l->setLineWeight(50);
                                               l->setTransparency(128);
                                               l->setIsPlottable(false);
                                               l->setVPDFLT(true);
                                               return l->setDescription("Outer walls");
                                           }),
              Morv::eOk);

    // One pass writes straight to the database and the other goes through a transaction. Each pass
    // uses a fresh manager and aborts its edit at the end.
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "transaction");
        QmLayerPropManager manager(db);
        manager.SetDirectMode(direct);
        ASSERT_EQ(manager.BeginEdit(), Morv::eOk);
        manager.Refresh();
        manager.LoadFilters();
        // The first selected layer is the model, whatever follows it.
        auto picked = selection(manager, d.walls);
        picked.push_back(&manager.Snapshot().find(d.doors)->entry());
        const QmNewLayerResult result = qmNewLayerCommand(manager, picked, hooks());
        ASSERT_FALSE(result.layer.isNull());
        EXPECT_FALSE(result.hiddenByFilter);
        KtDbLayerTableRecord* l = nullptr;
        // In direct mode the record is opened here and must be closed by the test. In transaction
        // mode it comes from the transaction manager and is not closed by hand.
        ASSERT_EQ(direct ? ktdbOpenObject(l, result.layer, KtDb::kForRead)
                         : db->transactionManager()->getObject(l, result.layer, KtDb::kForRead),
                  Morv::eOk);
        EXPECT_TRUE(l->isLocked());
        EXPECT_EQ(l->colorIndex(), 5);
        EXPECT_EQ(l->lineWeight(), 50);
        EXPECT_EQ(l->transparency(), 128);
        EXPECT_FALSE(l->isPlottable());
        EXPECT_TRUE(l->VPDFLT());
        EXPECT_EQ(l->description(), "Outer walls");
        EXPECT_EQ(l->linetypeObjectId(), hidden);
        bool isOverride = false;
        // Colour 1 in vp2 is the walls override, so the copy carries the per-viewport override on
        // top of its own colour 5.
        EXPECT_EQ(l->color(d.vp2, &isOverride).colorIndex(), 1);
        EXPECT_TRUE(isOverride);
        l->lineWeight(d.vp2, &isOverride);
        EXPECT_FALSE(isOverride); // the model has none there
        if (direct)
            l->close();
        // In direct mode this viewport comes back open and the test closes it. Inside the
        // transaction it is left to the abort.
        KtDbViewport* viewport = manager.GetCurrentViewport();
        ASSERT_NE(viewport, nullptr);
        const bool frozenThere = viewport->isLayerFrozenInViewport(result.layer);
        if (direct)
            viewport->close();
        EXPECT_TRUE(frozenThere);
        // The row shows the copy.
        const QmLayerRow* row = manager.Snapshot().find(result.layer);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isLocked());
        EXPECT_EQ(row->description(), "Outer walls");
        EXPECT_TRUE(row->isFrozenInCurrentViewport());
        EXPECT_TRUE(shown.notices.empty());
        // Aborting drops the transaction pass's layer. The direct pass's layer is already in the
        // database, so it is erased by hand and the next pass starts from the same layers.
        manager.AbortEdit();
        if (direct) {
            ASSERT_EQ(
                change<KtDbLayerTableRecord>(result.layer, [](auto* x) { return x->erase(); }),
                Morv::eOk);
        }
    }
}

TEST_F(NewLayerCommand, WithoutSelectionTheLayerIsContinuous) {
    // Another layer exists, but the selection is empty, so there is no model to copy.
    const KtDbObjectId dashed = addLayer(*db, "Dashed");
    QmLayerPropManager manager(db);
    manager.SetDirectMode(true);
    manager.Refresh();
    manager.LoadFilters();
    (void)dashed;
    const QmNewLayerResult result = qmNewLayerCommand(manager, {}, hooks());
    ASSERT_FALSE(result.layer.isNull());
    EXPECT_EQ(
        read<KtDbLayerTableRecord>(result.layer, [](auto* l) { return l->linetypeObjectId(); }),
        linetype("CONTINUOUS"));
    // Without BeginEdit in direct mode, the command must close the record it created, so the stub
    // is no longer open for read.
    EXPECT_FALSE(ktdbStubObject(result.layer)->isReadEnabled()); // closed again
}

TEST_F(NewLayerCommand, JoinsTheCurrentGroupAndItsGroupAncestorsOnly) {
    QmLayerPropManager manager(db);
    manager.SetDirectMode(true);
    manager.Refresh();
    manager.LoadFilters();
    // Root > Plain (property filter) > Outer (group) > Inner (group): the layer joins Inner
    // and Outer, and the walk stops at the property filter.
    auto plain = std::make_unique<KtLyLayerFilter>();
    plain->setName("Plain");
    KtLyLayerFilter* plainPtr = plain.get();
    // addNested takes ownership of each filter. The raw pointers taken before each move are how
    // the test reaches the nodes afterwards.
    ASSERT_EQ(manager.GetRootFilter()->addNested(std::move(plain)), Morv::eOk);
    auto outer = std::make_unique<KtLyLayerGroup>();
    outer->setName("Outer");
    KtLyLayerGroup* outerPtr = outer.get();
    ASSERT_EQ(plainPtr->addNested(std::move(outer)), Morv::eOk);
    auto inner = std::make_unique<KtLyLayerGroup>();
    inner->setName("Inner");
    KtLyLayerGroup* innerPtr = inner.get();
    ASSERT_EQ(outerPtr->addNested(std::move(inner)), Morv::eOk);
    // The new layer joins the current filter if it is a group, and then its group ancestors.
    manager.SetCurrentFilter(innerPtr);

    const QmNewLayerResult result = qmNewLayerCommand(manager, {}, hooks());
    ASSERT_FALSE(result.layer.isNull());
    // Each group holds exactly the one new id. Plain is a property filter and has no id list to
    // join.
    EXPECT_EQ(innerPtr->layerIds(), (std::vector<KtDbObjectId>{result.layer}));
    EXPECT_EQ(outerPtr->layerIds(), (std::vector<KtDbObjectId>{result.layer}));
    EXPECT_FALSE(result.hiddenByFilter);
    EXPECT_TRUE(shown.notices.empty());
    // Direct mode published the tree: a fresh load has the layer in the group.
    manager.LoadFilters();
    // FindFilter returns the base type, and the cast yields null if the stored Inner is not a
    // group.
    auto* stored = dynamic_cast<KtLyLayerGroup*>(manager.FindFilter("Inner"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->layerIds(), (std::vector<KtDbObjectId>{result.layer}));
}

TEST_F(NewLayerCommand, TellsWhenTheCurrentFilterHidesTheNewLayer) {
    QmLayerPropManager manager(db);
    manager.SetDirectMode(true);
    manager.Refresh();
    manager.LoadFilters();
    auto walls = std::make_unique<KtLyLayerFilter>();
    walls->setName("Walls");
    // Only names matching Wall* pass this filter. The new layer's name fails it, so the command
    // reports the layer as hidden.
    ASSERT_EQ(walls->setFilterExpression("NAME==\"Wall*\""), Morv::eOk);
    KtLyLayerFilter* wallsPtr = walls.get();
    ASSERT_EQ(manager.GetRootFilter()->addNested(std::move(walls)), Morv::eOk);
    manager.SetCurrentFilter(wallsPtr);

    const QmNewLayerResult result = qmNewLayerCommand(manager, {}, hooks());
    // The layer is still created. Being hidden only sets the flag and adds one notice.
    EXPECT_FALSE(result.layer.isNull());
    EXPECT_TRUE(result.hiddenByFilter);
    EXPECT_EQ(shown.notices, (std::vector<int>{QmRes::kNoticeLayerHiddenByFilter}));
}

TEST_F(NewLayerCommand, ABusyDocumentRefusesInDirectModeOnly) {
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "transaction");
        // The hooks record into the fixture's shown, so it is reset before each pass.
        shown = {};
        QmLayerPropManager manager(db);
        manager.SetDirectMode(direct);
        ASSERT_EQ(manager.BeginEdit(), Morv::eOk);
        manager.Refresh();
        // This row count is taken before the command, to see whether a row was added.
        const std::size_t rows = manager.Snapshot().size();
        const QmNewLayerResult result = qmNewLayerCommand(manager, {}, hooks(true));
        // The busy flag matters only in direct mode. There the command refuses, adds no row, and
        // shows the busy message with its caption. Inside a transaction it goes on and adds one
        // row.
        EXPECT_EQ(result.refusedBusy, direct);
        EXPECT_EQ(result.layer.isNull(), direct);
        EXPECT_EQ(manager.Snapshot().size(), rows + (direct ? 0 : 1));
        if (direct)
            EXPECT_EQ(shown.refusals, (std::vector<int>{QmRes::kBusyMessage, QmRes::kBusyCaption}));
        else
            EXPECT_TRUE(shown.refusals.empty());
        manager.AbortEdit();
    }
}

} // namespace
