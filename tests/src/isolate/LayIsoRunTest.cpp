// LAYISO and LAYUNISO run end to end by the batch runner: picks, the settings, the saved
// drawing, and the record of an isolation surviving a save and a load.

#include "BatchRunner.h"
#include "DrawingBuilders.h"
#include "TempSettingsHome.h"

#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerStateManager.h"
#include "KtDbLayerTableRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Model space holds a line on "Doors" along y=0, on "Walls" along y=20 and on "Text" along
// y=40, and at 0,60 a reference on "Doors" to the block DESK, whose line along its x axis
// lies on "Furniture".
class LayIsoRun : public testing::Test {
protected:
    // Builds the drawing in a local database and saves it as in.dxf under the temporary settings
    // home. Picks at 5,0, 5,20 and 5,60 then land on the Doors line, the Walls line and the DESK
    // line reached through its reference.
    void SetUp() override {
        dir_ = home_.folder() + "/layiso";
        fs::create_directories(dir_);
        // Only the saved file carries over to the runs. Each run opens it in its own batch
        // session.
        KtDbDatabase db;
        addLayers(db, {"Doors", "Walls", "Text", "Furniture"});
        addLine(db.modelSpaceId(), "Doors", {0, 0, 0}, {10, 0, 0});
        addLine(db.modelSpaceId(), "Walls", {0, 20, 0}, {10, 20, 0});
        addLine(db.modelSpaceId(), "Text", {0, 40, 0}, {10, 40, 0});
        const KtDbObjectId desk = addBlock(db, "DESK");
        addLine(desk, "Furniture", {0, 0, 0}, {10, 0, 0});
        addBlockReference(db.modelSpaceId(), desk, "Doors", {0, 60, 0});
        ASSERT_EQ(db.saveAs(path("in.dxf")), Morv::eOk);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }

    // Writes the script next to the drawing and starts one batch session. That session opens the
    // drawing, loads the layer module unless withModule is false, runs the script and writes the
    // result to out. The console text is kept in output for said(), and the session's exit status
    // is returned.
    int run(const std::string& drawing, const std::string& script, const char* out,
            bool withModule = true) {
        std::ofstream(path("run.scr"), std::ios::binary) << script;
        BatchRun r = runBriskoRun("'" + drawing + "'" +
                                  (withModule ? " --load '" + module_ + "'" : std::string()) +
                                  " --script '" + path("run.scr") + "' -o '" + path(out) + "'");
        output = r.output;
        return r.status;
    }
    bool said(const std::string& text) const { return output.find(text) != std::string::npos; }

    // Holds only the three settings these tests check. The defaulted == lets EXPECT_EQ compare all
    // three at once.
    struct Layer {
        bool off, locked;
        int color;
        bool operator==(const Layer&) const = default;
    };
    struct Saved {
        // A failed read is reported through EXPECT rather than ASSERT, so the object still exists
        // and the checks that follow still run.
        explicit Saved(const std::string& file) : db(false) {
            EXPECT_EQ(db.readDxfFile(file), Morv::eOk);
        }
        // Looks the layer up by name in the layer table, closes the table, then opens the record
        // for read to copy its off, locked and colour index.
        Layer layer(const char* name) {
            KtDbLayerTable* t = nullptr;
            KtDbObjectId id;
            EXPECT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForRead), Morv::eOk);
            EXPECT_EQ(t->getAt(name, id), Morv::eOk) << name;
            t->close();
            return read<KtDbLayerTableRecord>(id, [](KtDbLayerTableRecord* l) {
                return Layer{l->isOff(), l->isLocked(), l->color().colorIndex()};
            });
        }
        // An isolation is recorded as the layer state named _LAYISO_STATE. Its presence in a saved
        // file is what lets a later session unisolate.
        bool recorded() { return db.getLayerStateManager()->hasLayerState("_LAYISO_STATE"); }
        // An absent $CLAYER reads as an empty string.
        std::string currentLayer() { return db.headerVar("$CLAYER").value_or(""); }
        KtDbDatabase db;
    };

    TempSettingsHome home_;
    std::string dir_;
    std::string module_ = std::string(BRISKO_MODULE_DIR) + "/libQmLayerApps.so";
    std::string output;
};

// The script runs LAYISO and picks Walls (5,20) and Doors (5,0); an empty line ends picking.
// -LAYER then gives Text colour 3 while it is off, and a further empty line ends -LAYER. Furniture
// is not picked, so it ends up off too.
TEST_F(LayIsoRun, IsolatesPickedLayersAndUnisolatesAfterASaveAndALoad) {
    // Two picks, Enter; then a colour changed while isolated.
    ASSERT_EQ(run(path("in.dxf"), "LAYISO\n5,20\n5,0\n\n-LAYER Color 3 Text\n\n", "iso.dxf"), 0)
        << output;
    EXPECT_TRUE(said("2 layers isolated.")) << output;
    Saved iso(path("iso.dxf"));
    EXPECT_EQ(iso.layer("Walls"), (Layer{false, false, 7}));
    EXPECT_EQ(iso.layer("Doors"), (Layer{false, false, 7}));
    EXPECT_EQ(iso.layer("Text"), (Layer{true, false, 3}));
    EXPECT_EQ(iso.layer("Furniture"), (Layer{true, false, 7}));
    EXPECT_EQ(iso.currentLayer(), "Walls") << "the layer of the first pick";
    EXPECT_TRUE(iso.recorded());

    // The record came through the save: another session puts the layers back.
    ASSERT_EQ(run(path("iso.dxf"), "LAYUNISO\n", "back.dxf"), 0) << output;
    EXPECT_TRUE(said("have been restored")) << output;
    Saved back(path("back.dxf"));
    EXPECT_EQ(back.layer("Text"), (Layer{false, false, 3})) << "the colour is not put back";
    EXPECT_EQ(back.layer("Furniture"), (Layer{false, false, 7}));
    // The current layer goes back from Walls to 0, the one current when LAYISO ran.
    EXPECT_EQ(back.currentLayer(), "0");
    EXPECT_FALSE(back.recorded());

    // A second LAYUNISO on the restored drawing finds no record and says so, yet the session still
    // exits with status 0.
    ASSERT_EQ(run(path("back.dxf"), "LAYUNISO\n", "again.dxf"), 0) << output;
    EXPECT_TRUE(said("No isolation was recorded")) << output;
}

TEST_F(LayIsoRun, LockSettingLocksTheOtherLayersAndUndoTakesTheCommandBack) {
    // Settings then Lock chooses locking over turning off, and 70 answers the fade prompt. 5,0
    // picks Doors, and LAYLOCKFADECTL with an empty answer prints its current value, which shows
    // that 70 was stored.
    ASSERT_EQ(
        run(path("in.dxf"), "LAYISO\nSettings\nLock\n70\n5,0\n\nLAYLOCKFADECTL\n\n", "lock.dxf"), 0)
        << output;
    EXPECT_TRUE(said("1 layer isolated.")) << output;
    EXPECT_TRUE(said("LAYLOCKFADECTL <70>")) << output;
    Saved lock(path("lock.dxf"));
    EXPECT_EQ(lock.layer("Doors"), (Layer{false, false, 7}));
    // With the Lock setting, Walls stays on and is only locked.
    EXPECT_EQ(lock.layer("Walls"), (Layer{false, true, 7}));

    // One undo step takes the layers and the record back.
    ASSERT_EQ(run(path("in.dxf"), "LAYISO\n5,0\n\nU\n", "undone.dxf"), 0) << output;
    Saved undone(path("undone.dxf"));
    // A single U right after LAYISO takes the whole command back, so Walls is on and unlocked
    // again and the record is gone.
    EXPECT_EQ(undone.layer("Walls"), (Layer{false, false, 7}));
    EXPECT_FALSE(undone.recorded());
}

TEST_F(LayIsoRun, APickInsideABlockKeepsTheObjectAndItsReferenceInSight) {
    // The pick at 5,60 hits the DESK line on Furniture through the reference on Doors, so both
    // layers are counted as isolated.
    ASSERT_EQ(run(path("in.dxf"), "LAYISO\n5,60\n\n", "block.dxf"), 0) << output;
    EXPECT_TRUE(said("2 layers isolated.")) << output;
    Saved block(path("block.dxf"));
    EXPECT_FALSE(block.layer("Furniture").off);
    EXPECT_FALSE(block.layer("Doors").off);
    EXPECT_TRUE(block.layer("Walls").off);
    EXPECT_EQ(block.currentLayer(), "Doors") << "the layer of the reference the user sees";
}

// Without --load each of the two commands prints the message. It is therefore searched for twice,
// the second search starting past the first hit; the run's status is not checked.
TEST_F(LayIsoRun, WithoutTheModuleBothCommandsSaySo) {
    run(path("in.dxf"), "LAYISO\nLAYUNISO\n", "none.dxf", false);
    std::size_t first = output.find("needs the layer manager module");
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_NE(output.find("needs the layer manager module", first + 1), std::string::npos)
        << output;
}

} // namespace
