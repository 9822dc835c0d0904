/*
 * Tests layouts and viewports on the drawing LayoutDrawing builds: Layout1 with sheet1, vp2, vp3
 * and line1 in paper space, and Plan with its own block holding planSheet, planVp and planLine.
 * Tests drive LAYOUT, MSPACE, PSPACE, MODEL and CVPORT through command and read back block
 * contents, TILEMODE and CVPORT. saveAndReopen saves, closes and reopens the current document,
 * after which old ids must be translated by handle through now(). The last test runs the batch
 * runner on a saved copy of this drawing, which DISABLED_WritesTheLayoutFixture makes.
 */
#include "BatchRunner.h"
#include "EdFixture.h"
#include "KtApDocManager.h"
#include "KtDbLayout.h"
#include "KtEdSysVar.h"
#include "LayoutDrawing.h"
#include "MorvUndoController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

namespace {

class Layouts : public testing::Test {
protected:
    // A new document for each test; after saveAndReopen the ids held in d_ belong to the closed
    // document and must go through now().
    void SetUp() override {
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        d_ = std::make_unique<LayoutDrawing>(*doc->database());
        folder_ = std::filesystem::path(home_.folder()) / "drawings";
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { ktDocManagerPtr()->closeAll(); }

    KtDbDatabase* db() { return ktDocManagerPtr()->curDocument()->database(); }
    // Reads a system variable as text and converts it; std::stoi throws if the text is not a
    // number.
    int var(const char* name) {
        std::string v;
        EXPECT_EQ(ktedGetVarText(name, v), kRtNorm) << name;
        return std::stoi(v);
    }
    // Runs a command given as its items; true when it succeeded.
    bool command(std::vector<std::string> items) { return ktedCommandItems(items) == kRtNorm; }

    // Saves, closes and opens the drawing again; the ids of the drawing built and those
    // given are then looked up by their handles with now().
    void saveAndReopen(std::vector<KtDbObjectId> more = {}) {
        // The drawing's own ids are appended to those given, so callers pass only extra ids such
        // as block ids.
        for (KtDbObjectId id :
             {d_->walls, d_->doors, d_->furniture, d_->frames, d_->layout1, d_->plan, d_->sheet1,
              d_->vp2, d_->vp3, d_->planSheet, d_->planVp, d_->line1, d_->planLine})
            more.push_back(id);
        // Handles are recorded before the save because the reopened document is searched by
        // handle, not by old id.
        handles_.clear();
        for (KtDbObjectId id : more)
            handles_.emplace(id, id.handle());
        std::string path = (folder_ / "layouts.dxf").string();
        KtApDocManager* dm = ktDocManagerPtr();
        ASSERT_EQ(dm->saveDocumentAs(dm->curDocument(), path), Morv::eOk);
        ASSERT_EQ(dm->closeDocument(dm->curDocument()), Morv::eOk);
        KtApDocument* doc = nullptr;
        ASSERT_EQ(dm->openDocument(doc, path), Morv::eOk);
    }
    // Returns a null id, and records a failure, for an id that the last saveAndReopen did not
    // record.
    KtDbObjectId now(KtDbObjectId old) {
        auto it = handles_.find(old);
        KtDbObjectId id;
        EXPECT_TRUE(it != handles_.end());
        if (it != handles_.end()) {
            EXPECT_EQ(db()->getKtDbObjectId(id, false, it->second), Morv::eOk);
        }
        return id;
    }
    // Entities in the block's own order, which the tests compare exactly.
    std::vector<KtDbObjectId> entitiesOf(KtDbObjectId block) {
        std::vector<KtDbObjectId> ids;
        KtDbBlockTableRecord* rec = nullptr;
        EXPECT_EQ(ktdbOpenObject(rec, block, KtDb::kForRead), Morv::eOk);
        KtDbBlockTableRecordIterator* it = nullptr;
        rec->newIterator(it);
        for (; !it->done(); it->step())
            ids.push_back(it->objectId());
        // The iterator from newIterator is deleted here by the caller.
        delete it;
        rec->close();
        return ids;
    }
    std::vector<KtDbObjectId> now(const std::vector<KtDbObjectId>& old) {
        std::vector<KtDbObjectId> ids;
        for (KtDbObjectId id : old)
            ids.push_back(now(id));
        return ids;
    }
    KtDbObjectId blockOf(KtDbObjectId layoutId) {
        KtDbLayout* layout = nullptr;
        EXPECT_EQ(ktdbOpenObject(layout, layoutId, KtDb::kForRead), Morv::eOk);
        KtDbObjectId block = layout->getBlockTableRecordId();
        layout->close();
        return block;
    }

    TempSettingsHome home_;
    CapturedOutput out_;
    std::unique_ptr<LayoutDrawing> d_;
    std::filesystem::path folder_;
    // Old id to handle, filled by saveAndReopen and read by now().
    std::unordered_map<KtDbObjectId, KtDbHandle> handles_;
};

// Setting Plan makes its block the paper space block while neither block's entities move: the
// blocks swap roles, not contents. The active layout, the swap and each block's entities must
// survive a save, and switching to Layout1 and then Model puts paper space and TILEMODE back.
TEST_F(Layouts, SwitchingLayoutsSwapsTheirBlocksAndKeepsEveryEntityThroughASave) {
    KtDbObjectId paper1 = db()->paperSpaceId();
    KtDbObjectId planBlock = blockOf(d_->plan);
    std::vector<KtDbObjectId> sheet = entitiesOf(paper1);
    std::vector<KtDbObjectId> plan = entitiesOf(planBlock);
    ASSERT_EQ(sheet, (std::vector{d_->sheet1, d_->vp2, d_->vp3, d_->line1}));
    ASSERT_EQ(plan, (std::vector{d_->planSheet, d_->planVp, d_->planLine}));

    ASSERT_TRUE(command({"LAYOUT", "Set", "plan"}));
    KtDbLayoutManager layouts(db());
    EXPECT_EQ(db()->paperSpaceId(), planBlock);
    EXPECT_EQ(layouts.getActiveLayoutName(), "Plan");
    EXPECT_EQ(layouts.getActiveLayoutBTRId(), planBlock);
    EXPECT_EQ(var("TILEMODE"), 0);
    EXPECT_EQ(entitiesOf(planBlock), plan);
    EXPECT_EQ(entitiesOf(paper1), sheet);

    // paper1 and planBlock are passed so that now() can find them after the reopen.
    saveAndReopen({paper1, planBlock});
    KtDbLayoutManager reopened(db());
    EXPECT_EQ(reopened.getActiveLayoutName(), "Plan");
    EXPECT_EQ(db()->paperSpaceId(), now(planBlock));
    EXPECT_EQ(entitiesOf(now(planBlock)), now(plan));
    EXPECT_EQ(entitiesOf(now(paper1)), now(sheet));
    // Each layout still names its block and the block its layout.
    for (KtDbObjectId layoutId : {now(d_->layout1), now(d_->plan)}) {
        KtDbBlockTableRecord* rec = nullptr;
        ASSERT_EQ(ktdbOpenObject(rec, blockOf(layoutId), KtDb::kForRead), Morv::eOk);
        EXPECT_EQ(rec->getLayoutId(), layoutId);
        rec->close();
    }

    // With an empty option the command switches just as Set does.
    ASSERT_TRUE(command({"LAYOUT", "", "Layout1"}));
    EXPECT_EQ(db()->paperSpaceId(), now(paper1));
    EXPECT_EQ(entitiesOf(now(paper1)), now(sheet));
    ASSERT_TRUE(command({"LAYOUT", "", "Model"}));
    EXPECT_EQ(var("TILEMODE"), 1);
    EXPECT_EQ(KtDbLayoutManager(db()).getActiveLayoutBTRId(), db()->modelSpaceId());
}

TEST_F(Layouts, AnEntityWithoutAnOwnerStaysWithTheLayoutItWasOn) {
    // Some writers leave the owner out and mark paper space entities with 67 alone.
    KtDbEntity* line = nullptr;
    ASSERT_EQ(ktdbOpenObject(line, d_->line1, KtDb::kForWrite), Morv::eOk);
    KtDbTagList& t = line->tagsForWrite();
    // find gives the index of the tag with group 330, the owner, or a negative value when there is
    // none.
    long owner = t.find(330);
    ASSERT_GE(owner, 0);
    // With the owner set to 0, only the paper space marking tells where the line belongs.
    t.set(static_cast<std::size_t>(owner), "0");
    line->close();
    KtDbObjectId paper1 = db()->paperSpaceId();
    KtDbObjectId planBlock = blockOf(d_->plan);
    ASSERT_TRUE(command({"LAYOUT", "", "Plan"}));
    std::vector<KtDbObjectId> sheet = entitiesOf(paper1);
    std::vector<KtDbObjectId> plan = entitiesOf(planBlock);
    // After the switch the line is still in Layout1's block and has not been moved into Plan's.
    EXPECT_NE(std::find(sheet.begin(), sheet.end(), d_->line1), sheet.end());
    EXPECT_EQ(std::find(plan.begin(), plan.end(), d_->line1), plan.end());
}

// One U undoes the switch, restoring paper space and both blocks' contents in order, and REDO
// applies it again.
TEST_F(Layouts, UndoingASwitchPutsTheBlocksAndTheirEntitiesBack) {
    KtDbObjectId paper1 = db()->paperSpaceId();
    KtDbObjectId planBlock = blockOf(d_->plan);
    ASSERT_TRUE(command({"LAYOUT", "", "Plan"}));
    ASSERT_EQ(db()->paperSpaceId(), planBlock);
    ASSERT_TRUE(command({"U"}));
    EXPECT_EQ(db()->paperSpaceId(), paper1);
    EXPECT_EQ(entitiesOf(paper1), (std::vector{d_->sheet1, d_->vp2, d_->vp3, d_->line1}));
    EXPECT_EQ(entitiesOf(planBlock), (std::vector{d_->planSheet, d_->planVp, d_->planLine}));
    ASSERT_TRUE(command({"REDO"}));
    EXPECT_EQ(db()->paperSpaceId(), planBlock);
    EXPECT_EQ(entitiesOf(planBlock), (std::vector{d_->planSheet, d_->planVp, d_->planLine}));
}

// CVPORT is 2 in model space and 1 on a sheet, and each layout remembers the viewport last made
// current in it. Layout1 returns to vp3 after a visit to Plan, and Plan returns to planVp, across
// the save too, while MODEL and PSPACE clear the current viewport id.
TEST_F(Layouts, TheCurrentViewportIsKeptPerLayoutAcrossSwitchesAndASave) {
    EXPECT_EQ(var("CVPORT"), 2); // model space: its one tiled viewport
    EXPECT_TRUE(ktedGetCurViewportObjectId().isNull());

    ASSERT_TRUE(command({"LAYOUT", "", "Layout1"}));
    EXPECT_EQ(var("CVPORT"), 1); // a layout opens on its sheet
    EXPECT_TRUE(ktedGetCurViewportObjectId().isNull());
    ASSERT_TRUE(command({"CVPORT", "3"}));
    EXPECT_EQ(ktedGetCurViewportObjectId(), d_->vp3);

    ASSERT_TRUE(command({"LAYOUT", "", "Plan"}));
    EXPECT_EQ(var("CVPORT"), 1);
    // MSPACE on Plan enters planVp, whose number is 2.
    ASSERT_TRUE(command({"MSPACE"}));
    EXPECT_EQ(var("CVPORT"), 2);
    EXPECT_EQ(ktedGetCurViewportObjectId(), d_->planVp);

    ASSERT_TRUE(command({"LAYOUT", "", "Layout1"}));
    EXPECT_EQ(var("CVPORT"), 3);
    EXPECT_EQ(ktedGetCurViewportObjectId(), d_->vp3);
    ASSERT_TRUE(command({"MODEL"}));
    EXPECT_EQ(var("CVPORT"), 2);
    EXPECT_TRUE(ktedGetCurViewportObjectId().isNull());

    saveAndReopen();
    // The drawing was saved in model space, so it reopens there.
    EXPECT_EQ(var("TILEMODE"), 1);
    ASSERT_TRUE(command({"LAYOUT", "", "Layout1"}));
    EXPECT_EQ(var("CVPORT"), 3);
    EXPECT_EQ(ktedGetCurViewportObjectId(), now(d_->vp3));
    ASSERT_TRUE(command({"PSPACE"}));
    EXPECT_EQ(var("CVPORT"), 1);
    EXPECT_TRUE(ktedGetCurViewportObjectId().isNull());
    ASSERT_TRUE(command({"LAYOUT", "", "Plan"}));
    EXPECT_EQ(ktedGetCurViewportObjectId(), now(d_->planVp));
}

// The current viewport belongs to a document: choosing 2 in the first drawing's Layout1 does not
// carry into the new drawing, which starts in model space and opens its Layout1 on the sheet.
TEST_F(Layouts, EachDrawingHasItsOwnCurrentViewport) {
    ASSERT_TRUE(command({"LAYOUT", "", "Layout1"}));
    ASSERT_TRUE(command({"CVPORT", "2"}));
    KtApDocument* other = nullptr;
    ASSERT_EQ(ktDocManagerPtr()->newDocument(other), Morv::eOk);
    EXPECT_EQ(var("CVPORT"), 2);
    EXPECT_TRUE(ktedGetCurViewportObjectId().isNull());
    ASSERT_TRUE(command({"LAYOUT", "", "Layout1"}));
    EXPECT_EQ(var("CVPORT"), 1);
}

// vp3 is turned off first. In model space, MSPACE, PSPACE, CVPORT and an unknown layout all fail
// without leaving model space; on Layout1, an unknown number and an off viewport both fail and
// leave CVPORT on the sheet.
TEST_F(Layouts, WhatCannotBeEnteredIsRefusedAndChangesNothing) {
    KtDbViewport* vp = nullptr;
    ASSERT_EQ(ktdbOpenObject(vp, d_->vp3, KtDb::kForWrite), Morv::eOk);
    ASSERT_EQ(vp->setOff(), Morv::eOk);
    vp->close();
    const std::vector<std::vector<std::string>> inModel = {
        {"MSPACE"}, {"PSPACE"}, {"CVPORT", "3"}, {"LAYOUT", "", "Nowhere"}};
    for (const auto& items : inModel) {
        EXPECT_FALSE(command(items)) << items[0];
        EXPECT_EQ(var("TILEMODE"), 1) << items[0];
    }
    ASSERT_TRUE(command({"LAYOUT", "", "Layout1"}));
    const std::vector<std::vector<std::string>> inLayout = {
        {"CVPORT", "9"}, // no such viewport
        {"CVPORT", "3"}, // a viewport that is off
    };
    for (const auto& items : inLayout) {
        EXPECT_FALSE(command(items)) << items[1];
        EXPECT_EQ(var("CVPORT"), 1) << items[1];
    }
    // Entering model space takes the first viewport that is on.
    ASSERT_TRUE(command({"MSPACE"}));
    EXPECT_EQ(ktedGetCurViewportObjectId(), d_->vp2);
}

// Freezing Walls and Furniture in vp2 and then thawing Furniture leaves only Walls in vp2's frozen
// list after a reopen, and vp3 freezes Doors as the drawing was built. Once Frames is locked,
// opening vp2 for write fails with eOnLockedLayer.
TEST_F(Layouts, FreezingInAViewportPersistsAndALockedViewportLayerRefusesWriting) {
    KtDbViewport* vp = nullptr;
    ASSERT_EQ(ktdbOpenObject(vp, d_->vp2, KtDb::kForWrite), Morv::eOk);
    ASSERT_EQ(vp->freezeLayersInViewport({d_->walls, d_->furniture}), Morv::eOk);
    ASSERT_EQ(vp->thawLayersInViewport({d_->furniture}), Morv::eOk);
    vp->close();
    saveAndReopen();
    ASSERT_EQ(ktdbOpenObject(vp, now(d_->vp2), KtDb::kForRead), Morv::eOk);
    std::vector<KtDbObjectId> frozen;
    ASSERT_EQ(vp->getFrozenLayerList(frozen), Morv::eOk);
    EXPECT_EQ(frozen, std::vector{now(d_->walls)});
    EXPECT_TRUE(vp->isLayerFrozenInViewport(now(d_->walls)));
    EXPECT_FALSE(vp->isLayerFrozenInViewport(now(d_->furniture)));
    vp->close();
    ASSERT_EQ(ktdbOpenObject(vp, now(d_->vp3), KtDb::kForRead), Morv::eOk);
    EXPECT_TRUE(vp->isLayerFrozenInViewport(now(d_->doors)));
    vp->close();

    ASSERT_TRUE(command({"-LAYER", "Lock", "Frames", ""}));
    EXPECT_EQ(ktdbOpenObject(vp, now(d_->vp2), KtDb::kForWrite), Morv::eOnLockedLayer);
}

// The fixture is this drawing as saved; run with --gtest_also_run_disabled_tests to make it
// again after a change of the drawing.
TEST_F(Layouts, DISABLED_WritesTheLayoutFixture) {
    // Written under BRISKO_FIXTURES, the folder the runner test reads the fixture from.
    ASSERT_EQ(db()->saveAs(std::string(BRISKO_FIXTURES) + "/layout/two_viewports.dxf"), Morv::eOk);
}

// The viewport of a layout by its number.
KtDbObjectId viewportNumbered(KtDbDatabase& db, std::string_view layout, int number) {
    KtDbLayoutManager layouts(&db);
    KtDbObjectId layoutId;
    EXPECT_EQ(layouts.findLayoutNamed(layout, layoutId), Morv::eOk);
    for (KtDbObjectId id : layouts.viewportsOf(layoutId)) {
        KtDbViewport* vp = nullptr;
        EXPECT_EQ(ktdbOpenObject(vp, id, KtDb::kForRead), Morv::eOk);
        int n = vp->number();
        vp->close();
        if (n == number)
            return id;
    }
    // A null id when no viewport of the layout has that number.
    return KtDbObjectId();
}

// Id of the named layer; records a failure when the layer is missing.
KtDbObjectId layerNamed(KtDbDatabase& db, const char* name) {
    KtDbLayerTable* t = nullptr;
    KtDbObjectId id;
    EXPECT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForRead), Morv::eOk);
    EXPECT_EQ(t->getAt(name, id), Morv::eOk) << name;
    t->close();
    return id;
}

// The runner applies the commands in order to the fixture and saves: Layout1 stays active with
// viewport 3 current, and Plan keeps viewport 2, the one its MSPACE entered, as its active
// viewport. Paths and commands are single-quoted so that each stays one argument even with spaces.
TEST_F(Layouts, TheRunnerSwitchesLayoutsOfTheFixtureAndSavesWhatItHeld) {
    std::string out = (folder_ / "out.dxf").string();
    std::string args = std::string("'") + BRISKO_FIXTURES +
                       "/layout/two_viewports.dxf' --command 'LAYOUT S Plan' --command MSPACE" +
                       " --command 'LAYOUT S Layout1' --command 'CVPORT 3' -o '" + out + "'";
    BatchRun run = runBriskoRun(args);
    ASSERT_EQ(run.status, 0) << run.output;

    KtDbDatabase saved(false);
    ASSERT_EQ(saved.readDxfFile(out), Morv::eOk);
    KtDbLayoutManager layouts(&saved);
    EXPECT_EQ(layouts.getActiveLayoutName(), "Layout1");
    EXPECT_FALSE(saved.tilemode());
    EXPECT_EQ(layouts.currentViewportNumber(), 3);
    KtDbObjectId plan;
    ASSERT_EQ(layouts.findLayoutNamed("Plan", plan), Morv::eOk);
    KtDbLayout* layout = nullptr;
    ASSERT_EQ(ktdbOpenObject(layout, plan, KtDb::kForRead), Morv::eOk);
    EXPECT_EQ(layout->activeViewportId(), viewportNumbered(saved, "Plan", 2));
    layout->close();

    // What the fixture holds in its viewports came through unchanged.
    KtDbObjectId vp2 = viewportNumbered(saved, "Layout1", 2);
    KtDbObjectId vp3 = viewportNumbered(saved, "Layout1", 3);
    KtDbViewport* vp = nullptr;
    ASSERT_EQ(ktdbOpenObject(vp, vp2, KtDb::kForRead), Morv::eOk);
    EXPECT_TRUE(vp->isLayerFrozenInViewport(layerNamed(saved, "Furniture")));
    EXPECT_FALSE(vp->isLayerFrozenInViewport(layerNamed(saved, "Doors")));
    vp->close();
    KtDbLayerTableRecord* walls = nullptr;
    ASSERT_EQ(ktdbOpenObject(walls, layerNamed(saved, "Walls"), KtDb::kForRead), Morv::eOk);
    EXPECT_EQ(walls->color(vp2).colorIndex(), 1);
    EXPECT_EQ(walls->lineWeight(vp3), 50);
    EXPECT_EQ(walls->color(vp3).colorIndex(), 7);
    walls->close();
}

} // namespace
