/*
 * Exercises the -LAYERSTATE command both inside a live document and through the batch runner.
 * LayerStateCommand opens a fresh document with layers Walls and Doors, drives commands through
 * run or ktedCommandItems and inspects the document's layer state manager, while CapturedOutput
 * collects the messages the tests look for. LayerStateRun instead saves plan.dxf into the
 * fixture's settings folder, runs the runner on it and reads the saved drawing back.
 */
#include "BatchRunner.h"
#include "EdDrawing.h"
#include "EdFixture.h"
#include "KtDbLayerStateManager.h"
#include "KtEdSysVar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class LayerStateCommand : public testing::Test {
protected:
    // Each test starts in a new current document; TearDown closes every document so the next test
    // starts without it.
    void SetUp() override {
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        addLayers(*doc->database(), {"Walls", "Doors"});
    }
    void TearDown() override { ktDocManagerPtr()->closeAll(); }
    // Runs the text as typed input and returns the report whose failed count the tests check.
    KtEdRunReport run(std::string_view script) {
        KtEdScriptSource src(script);
        return ktedRunInput(src);
    }
    KtDbLayerStateManager& states() {
        return *ktDocManagerPtr()->curDocument()->database()->getLayerStateManager();
    }

    TempSettingsHome home_;
    CapturedOutput out_;
};

// The first script saves Plan with a description and lists the states, freezes Walls and sets
// Doors to colour 3, then restores with the name in lower case, so lookup ignores case. One U must
// undo the whole restore. The last script saves, renames and deletes on a single line, leaving
// only Kept.
TEST_F(LayerStateCommand, SavesListsRestoresAsOneUndoStepRenamesAndDeletes) {
    KtEdRunReport r = run("-LAYERSTATE Save Plan \"all on\" ?\n\n"
                          "-LAYER F Walls C 3 Doors\n\n"
                          "-LAYERSTATE R plan\n\n");
    EXPECT_EQ(r.failed, 0) << out_.text();
    // The listing sets name, space and description out in columns.
    EXPECT_NE(out_.text().find("Plan                    Model   all on"), std::string::npos)
        << out_.text();
    EXPECT_FALSE(LayerView("Walls")->isFrozen());
    EXPECT_EQ(LayerView("Doors")->colorIndex(), 7);

    run("U\n");
    EXPECT_TRUE(LayerView("Walls")->isFrozen()) << "the restore is one step";
    EXPECT_EQ(LayerView("Doors")->colorIndex(), 3);

    // An empty quoted description is accepted.
    r = run("-LAYERSTATE Save Other \"\" REN Plan Kept D Other\n\n");
    EXPECT_EQ(r.failed, 0) << out_.text();
    EXPECT_EQ(states().layerStateNames(), std::vector<std::string>{"Kept"});
}

// Each refusal must return kRtError and print its reason; the rename onto OTHER clashes with
// Other, so names compare without case. None of the refusals may change the two states saved at
// the start, which stay in save order.
TEST_F(LayerStateCommand, RefusalsFailTheCommandAndSayWhy) {
    ASSERT_EQ(states().saveLayerState("Plan", ""), Morv::eOk);
    ASSERT_EQ(states().saveLayerState("Other", ""), Morv::eOk);
    const struct {
        std::vector<std::string> items;
        const char* told;
    } cases[] = {
        {{"-LAYERSTATE", "Restore", "Missing", ""}, "Cannot find layer state \"Missing\""},
        {{"-LAYERSTATE", "Delete", "Missing", ""}, "Cannot find layer state \"Missing\""},
        {{"-LAYERSTATE", "Rename", "Missing", ""}, "Cannot find layer state \"Missing\""},
        {{"-LAYERSTATE", "Rename", "Plan", "OTHER", ""}, "named \"OTHER\" already exists"},
    };
    for (const auto& c : cases) {
        // Cleared so that each case's message is looked for only in its own output.
        out_.clear();
        EXPECT_EQ(ktedCommandItems(c.items), kRtError) << c.items[1];
        EXPECT_NE(out_.text().find(c.told), std::string::npos) << out_.text();
    }
    EXPECT_EQ(states().layerStateNames(), (std::vector<std::string>{"Plan", "Other"}));
}

class LayerStateRun : public testing::Test {
protected:
    // Builds plan.dxf from a standalone database with the same two layers; the runner reads that
    // file.
    void SetUp() override {
        dir_ = home_.folder() + "/run";
        fs::create_directories(dir_);
        KtDbDatabase db;
        addLayers(db, {"Walls", "Doors"});
        ASSERT_EQ(db.saveAs(path("plan.dxf")), Morv::eOk);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }

    TempSettingsHome home_;
    std::string dir_;
};

// Walls and Doors as the state recorded them (on, thawed, colour 7); the script changes them
// between saving and restoring.
void expectRestored(KtDbDatabase& db) {
    KtDbLayerTable* table = nullptr;
    ASSERT_EQ(ktdbOpenObject(table, db.layerTableId(), KtDb::kForRead), Morv::eOk);
    KtDbLayerTableRecord* walls = nullptr;
    KtDbLayerTableRecord* doors = nullptr;
    EXPECT_EQ(table->getAt("Walls", walls, KtDb::kForRead), Morv::eOk);
    EXPECT_EQ(table->getAt("Doors", doors, KtDb::kForRead), Morv::eOk);
    table->close();
    // Checked before use because a failed lookup leaves its pointer null; ASSERT ends this void
    // helper early.
    ASSERT_TRUE(walls && doors);
    EXPECT_FALSE(walls->isFrozen());
    EXPECT_FALSE(doors->isOff());
    EXPECT_EQ(doors->colorIndex(), 7);
    walls->close();
    doors->close();
}

// The script gives one item per line, and CLAYER makes Doors current before the restore. Both the
// raw DXF text and a reload must show the state: its name and description, the current layer set
// back to 0 by the restore, and its layers in the order 0, Walls, Doors. The last part freezes
// Walls in the reloaded drawing and restores through the manager directly.
TEST_F(LayerStateRun, ScriptSavesChangesRestoresAndTheStateTravelsWithTheDrawing) {
    std::ofstream(path("states.scr")) << "-LAYERSTATE\nSave\nBase\n\"as drawn\"\n\n"
                                         "-LAYER\nFreeze\nWalls\nOFF\nDoors\nColor\n5\nDoors\n\n"
                                         "CLAYER Doors\n"
                                         "-LAYERSTATE\nRestore\nBase\n\n";
    BatchRun run = runBriskoRun(path("plan.dxf") + " --script " + path("states.scr") + " -o " +
                                path("out.dxf"));
    ASSERT_EQ(run.status, 0) << run.output;

    std::ifstream in(path("out.dxf"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("ACAD_LAYERSTATES"), std::string::npos);
    EXPECT_NE(text.str().find("\nBase\n"), std::string::npos);
    EXPECT_NE(text.str().find("\nas drawn\n"), std::string::npos);

    KtDbDatabase db(false);
    ASSERT_EQ(db.readDxfFile(path("out.dxf")), Morv::eOk);
    expectRestored(db);
    EXPECT_EQ(db.headerVar("$CLAYER"), "0") << "the state's current layer";
    KtDbLayerStateManager* mgr = db.getLayerStateManager();
    KtDbLayerState state;
    // Looked up as base to show that the name still matches without case after loading.
    ASSERT_EQ(mgr->getLayerState("base", state), Morv::eOk);
    EXPECT_EQ(state.description, "as drawn");
    std::vector<std::string> layers;
    ASSERT_EQ(mgr->getLayerStateLayers("Base", layers), Morv::eOk);
    EXPECT_EQ(layers, (std::vector<std::string>{"0", "Walls", "Doors"}));

    // The loaded state still restores.
    KtDbLayerTableRecord* walls = nullptr;
    KtDbLayerTable* table = nullptr;
    ASSERT_EQ(ktdbOpenObject(table, db.layerTableId(), KtDb::kForRead), Morv::eOk);
    ASSERT_EQ(table->getAt("Walls", walls, KtDb::kForWrite), Morv::eOk);
    table->close();
    walls->setIsFrozen(true);
    walls->close();
    ASSERT_EQ(mgr->restoreLayerState("Base"), Morv::eOk);
    expectRestored(db);
}

// Restoring an unknown state makes the runner exit with status 3, print the reason and write no
// output file.
TEST_F(LayerStateRun, AMissingStateFailsTheRun) {
    BatchRun run = runBriskoRun(path("plan.dxf") + " --command '-LAYERSTATE Restore Nothing'" +
                                " -o " + path("out.dxf"));
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("Cannot find layer state \"Nothing\""), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(path("out.dxf")));
}

} // namespace
