#include "BatchRunner.h"
#include "LayoutDrawing.h"
#include "TempSettingsHome.h"

#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// LAYFRZ run end to end by the batch runner on a drawing with a paper layout of two
// floating viewports and, in model space, a line on "Doors" along y=0 and one on "Walls"
// along y=20.
class LayFrzRun : public testing::Test {
protected:
    void SetUp() override {
        dir_ = home_.folder() + "/layfrz";
        fs::create_directories(dir_);
        KtDbDatabase db;
        LayoutDrawing d(db);
        vp2_ = d.vp2.handle();
        vp3_ = d.vp3.handle();
        line(db, "0", "Doors");
        line(db, "20", "Walls");
        desk(db);
        ASSERT_EQ(db.saveAs(path("in.dxf")), Morv::eOk);
    }
    static void line(KtDbDatabase& db, const char* y, const char* layer) {
        auto* l = new KtDbEntity("LINE", "AcDbLine");
        KtDbTagList& t = l->tagsForWrite();
        t.append(10, "0");
        t.append(20, y);
        t.append(11, "10");
        t.append(21, y);
        addEntity(db.modelSpaceId(), layer, l);
    }
    // The block DESK holds a line on "Furniture" along its x axis; a reference to it on
    // "Doors" sits at 0,40.
    static void desk(KtDbDatabase& db) {
        KtDbBlockTable* table = nullptr;
        ASSERT_EQ(ktdbOpenObject(table, db.blockTableId(), KtDb::kForWrite), Morv::eOk);
        auto* block = new KtDbBlockTableRecord();
        block->setName("DESK");
        KtDbObjectId blockId;
        ASSERT_EQ(table->add(blockId, block), Morv::eOk);
        block->close();
        table->close();
        auto* l = new KtDbEntity("LINE", "AcDbLine");
        KtDbTagList& t = l->tagsForWrite();
        t.append(10, "0");
        t.append(20, "0");
        t.append(11, "10");
        t.append(21, "0");
        addEntity(blockId, "Furniture", l);
        auto* ref = new KtDbEntity("INSERT", "AcDbBlockReference");
        KtDbTagList& r = ref->tagsForWrite();
        r.append(2, "DESK");
        r.append(10, "0");
        r.append(20, "40");
        r.append(30, "0");
        addEntity(db.modelSpaceId(), "Doors", ref);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }

    // Runs the script against the drawing with the module loaded; the exit status.
    int run(const std::string& script) { return run(path("in.dxf"), script); }
    int run(const std::string& drawing, const std::string& script) {
        std::ofstream(path("run.scr"), std::ios::binary) << script;
        BatchRun run = runBriskoRun("'" + drawing + "' --load '" + module_ + "' --script '" +
                                    path("run.scr") + "' -o '" + path("out.dxf") + "'");
        output = run.output;
        return run.status;
    }

    // The saved drawing: whether the layer is frozen everywhere, or in a viewport.
    struct Saved {
        explicit Saved(const std::string& file) : db(false) {
            EXPECT_EQ(db.readDxfFile(file), Morv::eOk);
        }
        KtDbObjectId layer(const char* name) {
            KtDbLayerTable* t = nullptr;
            KtDbObjectId id;
            EXPECT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForRead), Morv::eOk);
            EXPECT_EQ(t->getAt(name, id), Morv::eOk) << name;
            t->close();
            return id;
        }
        bool frozen(const char* name) {
            KtDbLayerTableRecord* rec = nullptr;
            EXPECT_EQ(ktdbOpenObject(rec, layer(name), KtDb::kForRead), Morv::eOk);
            bool f = rec && rec->isFrozen();
            if (rec)
                rec->close();
            return f;
        }
        bool frozenIn(KtDbHandle handle, const char* name) {
            KtDbObjectId vp;
            EXPECT_EQ(db.getKtDbObjectId(vp, false, handle), Morv::eOk);
            KtDbViewport* v = nullptr;
            EXPECT_EQ(ktdbOpenObject(v, vp, KtDb::kForRead), Morv::eOk);
            bool f = v && v->isLayerFrozenInViewport(layer(name));
            if (v)
                v->close();
            return f;
        }
        KtDbDatabase db;
    };

    TempSettingsHome home_;
    std::string dir_;
    std::string module_ = std::string(BRISKO_MODULE_DIR) + "/libQmLayerApps.so";
    KtDbHandle vp2_, vp3_;
    std::string output;
};

constexpr const char* kFrozenDoors = "Layer \"Doors\" has been frozen.";

TEST_F(LayFrzRun, ModelSpacePickFreezesTheLayerInTheWholeDrawing) {
    ASSERT_EQ(run("LAYFRZ\n5,0\nX\n"), 0) << output;
    EXPECT_NE(output.find(kFrozenDoors), std::string::npos) << output;
    // The host's layer command runs with command echo off and says nothing of its own.
    EXPECT_EQ(output.find("Current layer"), std::string::npos) << output;
    Saved out(path("out.dxf"));
    EXPECT_TRUE(out.frozen("Doors"));
    EXPECT_FALSE(out.frozen("Walls"));
}

TEST_F(LayFrzRun, CurrentLayerIsRefusedOnTheSheetAndInModelSpace) {
    ASSERT_EQ(run("CLAYER\nWalls\nLAYFRZ\n5,20\nX\n"), 0) << output;
    EXPECT_NE(output.find("Layer \"Walls\" is the current layer and cannot be frozen."),
              std::string::npos)
        << output;
    EXPECT_FALSE(Saved(path("out.dxf")).frozen("Walls"));
}

TEST_F(LayFrzRun, MissedPickAndUnknownInputAskAgainUntilExit) {
    ASSERT_EQ(run("LAYFRZ\n50,50\nbogus\n5,0\neXit\n"), 0) << output;
    EXPECT_NE(output.find("Expects a point or Settings"), std::string::npos) << output;
    EXPECT_NE(output.find(kFrozenDoors), std::string::npos) << output;
    EXPECT_TRUE(Saved(path("out.dxf")).frozen("Doors"));
}

TEST_F(LayFrzRun, UndoTakesBackOnePickAtATime) {
    ASSERT_EQ(run("LAYFRZ\n5,0\n5,20\nU\nX\n"), 0) << output;
    {
        Saved out(path("out.dxf"));
        EXPECT_TRUE(out.frozen("Doors"));
        EXPECT_FALSE(out.frozen("Walls"));
    }
    ASSERT_EQ(run("LAYFRZ\n5,0\n5,20\nU\nU\nU\nX\n"), 0) << output;
    EXPECT_NE(output.find("Everything has been undone."), std::string::npos) << output;
    Saved out(path("out.dxf"));
    EXPECT_FALSE(out.frozen("Doors"));
    EXPECT_FALSE(out.frozen("Walls"));
}

// A resource library without the module's texts (the host tests' one in its place): the
// command still runs, and the end of undo is told in the built-in words.
TEST_F(LayFrzRun, UndoPastTheFirstPickUsesTheBuiltInTextWithoutTheResource) {
    fs::create_directories(path("bare"));
    module_ = path("bare/libQmLayerApps.so");
    fs::copy_file(std::string(BRISKO_MODULE_DIR) + "/libQmLayerApps.so", module_);
    fs::copy_file(BRISKO_TEST_MODULE_RES, path("bare/libQmLayerAppsRes.so"));
    ASSERT_EQ(run("LAYFRZ\n5,0\nU\nU\nX\n"), 0) << output;
    EXPECT_NE(output.find("\nEverything has been undone."), std::string::npos) << output;
    EXPECT_FALSE(Saved(path("out.dxf")).frozen("Doors"));
}

// Layer names may hold what the host's wildcard lists treat specially: each pick freezes
// its own layer and none of the layers that the name would match as a pattern.
TEST_F(LayFrzRun, LayerNamesWithWildcardCharactersFreezeOnlyThatLayer) {
    const struct {
        const char* picked;
        const char* lookAlike;
    } layers[] = {
        {"A#1", "A21"}, {"A@1", "AB1"}, {"A.1", "A-1"}, {"[A-C]1", "B1"}, {"~X", "Y"},
    };
    KtDbDatabase db;
    std::string script = "LAYFRZ\n";
    int y = 0;
    for (const auto& l : layers) {
        for (const char* name : {l.picked, l.lookAlike}) {
            addLayer(db, name);
            line(db, std::to_string(y).c_str(), name);
            if (name == l.picked)
                script += "5," + std::to_string(y) + "\n";
            y += 10;
        }
    }
    ASSERT_EQ(db.saveAs(path("names.dxf")), Morv::eOk);
    ASSERT_EQ(run(path("names.dxf"), script + "X\n"), 0) << output;
    Saved out(path("out.dxf"));
    for (const auto& l : layers) {
        EXPECT_TRUE(out.frozen(l.picked)) << l.picked;
        EXPECT_FALSE(out.frozen(l.lookAlike)) << l.picked << " froze " << l.lookAlike;
        EXPECT_NE(output.find("Layer \"" + std::string(l.picked) + "\" has been frozen."),
                  std::string::npos)
            << output;
    }
}

TEST_F(LayFrzRun, GlobalFreezeFromAViewportKeepsCommandEchoAlsoWhenRefused) {
    // The host's layer command refuses to freeze the current layer "Walls".
    ASSERT_EQ(run("LAYOUT\nS\nLayout1\nCVPORT\n2\nCLAYER\nWalls\nLAYFRZ\nS\nV\nFreeze\n"
                  "5,0\n5,20\nX\nCMDECHO\n\n"),
              0)
        << output;
    EXPECT_NE(output.find(kFrozenDoors), std::string::npos) << output;
    EXPECT_EQ(output.find("Layer \"Walls\" has been frozen"), std::string::npos) << output;
    EXPECT_NE(output.rfind("CMDECHO <1>"), std::string::npos) << output;
    EXPECT_EQ(output.find("CMDECHO <0>"), std::string::npos) << output;
    Saved out(path("out.dxf"));
    EXPECT_TRUE(out.frozen("Doors"));
    EXPECT_FALSE(out.frozen("Walls"));
    EXPECT_FALSE(out.frozenIn(vp2_, "Doors"));
}

// Without the module's texts an unknown answer to the question about the current layer is
// told in the built-in words, as at the other prompts.
TEST_F(LayFrzRun, UnknownAnswerInTheViewportQuestionUsesTheBuiltInTextWithoutTheResource) {
    fs::create_directories(path("bare"));
    module_ = path("bare/libQmLayerApps.so");
    fs::copy_file(std::string(BRISKO_MODULE_DIR) + "/libQmLayerApps.so", module_);
    fs::copy_file(BRISKO_TEST_MODULE_RES, path("bare/libQmLayerAppsRes.so"));
    ASSERT_EQ(run("LAYOUT\nS\nLayout1\nCVPORT\n2\nCLAYER\nWalls\nLAYFRZ\n5,20\nbogus\nNo\nX\n"), 0)
        << output;
    EXPECT_NE(output.find("bogus\n\nInvalid option keyword."), std::string::npos) << output;
    EXPECT_FALSE(Saved(path("out.dxf")).frozenIn(vp2_, "Walls"));
}

TEST_F(LayFrzRun, ViewportPickFreezesOnlyInThatViewportByDefault) {
    ASSERT_EQ(run("LAYOUT\nS\nLayout1\nCVPORT\n2\nLAYFRZ\n5,20\nX\n"), 0) << output;
    EXPECT_NE(output.find("Layer \"Walls\" has been frozen in the current viewport."),
              std::string::npos)
        << output;
    Saved out(path("out.dxf"));
    EXPECT_TRUE(out.frozenIn(vp2_, "Walls"));
    EXPECT_FALSE(out.frozenIn(vp3_, "Walls"));
    EXPECT_FALSE(out.frozen("Walls"));
}

TEST_F(LayFrzRun, CurrentLayerInAViewportIsFrozenThereOnlyAfterYes) {
    struct Case {
        const char* answer;
        bool frozen;
    } cases[] = {{"Yes", true}, {"No", false}};
    for (const Case& c : cases) {
        ASSERT_EQ(run(std::string("LAYOUT\nS\nLayout1\nCVPORT\n2\nCLAYER\nWalls\nLAYFRZ\n5,20\n") +
                      c.answer + "\nX\n"),
                  0)
            << output;
        Saved out(path("out.dxf"));
        EXPECT_EQ(out.frozenIn(vp2_, "Walls"), c.frozen) << c.answer;
        EXPECT_FALSE(out.frozen("Walls")) << c.answer;
    }
}

TEST_F(LayFrzRun, ObjectInABlockReferenceFreezesAsTheBlockSelectionSays) {
    struct Case {
        const char* settings;
        const char* frozen;
        const char* kept;
    } cases[] = {
        {"S\nB\nE\n", "Furniture", "Doors"},
        {"S\nB\nB\n", "Doors", "Furniture"},
        {"", "Doors", "Furniture"}, // No, the first setting
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(std::string("LAYFRZ\n") + c.settings + "5,40\nX\n"), 0) << output;
        Saved out(path("out.dxf"));
        EXPECT_TRUE(out.frozen(c.frozen)) << c.settings << output;
        EXPECT_FALSE(out.frozen(c.kept)) << c.settings;
    }
}

// host.dxf references site.dxf as SITE at 100,0: its line on ROADS runs along y=0, and its
// block TREE (known only inside SITE) sits at 105,5 on TREES, holding a line on TREES
// towards 106,6 and one on "0" towards 104,6.
TEST_F(LayFrzRun, ObjectsInExternalReferencesFreezeTheDependentLayer) {
    const std::string host = std::string(BRISKO_FIXTURES) + "/xref/host.dxf";
    ASSERT_EQ(run(host, "LAYFRZ\nS\nB\nE\n104.5,5.5\n105.5,5.5\n120,0\nX\n"), 0) << output;
    // With Entity the object's own layer counts; "0" is taken without the prefix, and as the
    // current layer it is refused.
    EXPECT_NE(output.find("Layer \"0\" is the current layer"), std::string::npos) << output;
    EXPECT_NE(output.find("Layer \"SITE|TREES\" has been frozen."), std::string::npos);
    EXPECT_NE(output.find("Layer \"SITE|ROADS\" has been frozen."), std::string::npos);

    // With No (the first setting of a fresh module) the nested reference's layer counts.
    ASSERT_EQ(run(host, "LAYFRZ\n104.5,5.5\nX\n"), 0) << output;
    EXPECT_NE(output.find("Layer \"SITE|TREES\" has been frozen."), std::string::npos) << output;
    EXPECT_EQ(output.find("Layer \"0\""), std::string::npos) << output;
}

// A layer of the referenced drawing that already belongs to an external reference of its
// own ("TOPO|ROADS") keeps its name in the host: the prefix is not put in front again.
TEST_F(LayFrzRun, LayerNameWithAReferencePrefixIsTakenUnchanged) {
    const std::string fixtures = std::string(BRISKO_FIXTURES) + "/xref/";
    fs::copy_file(fixtures + "host.dxf", path("host.dxf"), fs::copy_options::overwrite_existing);
    std::ifstream in(fixtures + "site.dxf", std::ios::binary);
    std::ofstream site(path("site.dxf"), std::ios::binary);
    for (std::string line; std::getline(in, line);)
        site << (line == "ROADS" ? "TOPO|ROADS" : line) << '\n';
    site.close();
    ASSERT_EQ(run(path("host.dxf"), "LAYFRZ\nS\nB\nE\n120,0\nX\n"), 0) << output;
    EXPECT_NE(output.find("Layer \"TOPO|ROADS\" has been frozen."), std::string::npos) << output;
    EXPECT_TRUE(Saved(path("out.dxf")).frozen("TOPO|ROADS"));
}

} // namespace
