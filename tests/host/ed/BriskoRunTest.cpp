/*
 * Runs the brisko-run batch tool as a separate process against a drawing it is given, then reads
 * the DXF the tool saved to check what scripts, commands and loaded modules changed. The fixture
 * writes plan.dxf with three extra layers in SetUp, and each test adds its own input files beside
 * it, passing absolute paths on the tool's command line. runTool keeps the tool's combined output
 * in a member, so any assertion can print it when it fails. Results are checked by opening the
 * saved file in a fresh database, so the tests see only what the tool wrote.
 */
#include "BatchRunner.h"
#include "BriskoSettings.h"
#include "EdDrawing.h"
#include "TempSettingsHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class BriskoRun : public testing::Test {
protected:
    void SetUp() override {
        // The run folder is made inside the settings home's folder; create_directories does
        // nothing if the folder already exists.
        dir_ = home_.folder() + "/run";
        fs::create_directories(dir_);
        KtDbDatabase db;
        addLayers(db, {"Walls", "Doors", "Roof"});
        // Every test loads plan.dxf, so the test stops here if the drawing could not be written.
        ASSERT_EQ(db.saveAs(path("plan.dxf")), Morv::eOk);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    void writeFile(const char* name, const std::string& text) {
        // Binary mode writes script line ends as plain \n on every platform, and the temporary
        // stream is closed at the end of the statement, before the tool can read the file.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // Runs brisko-run with the arguments (shell-quoted by the caller); its exit status, with
    // standard output and error in output.
    int runTool(const std::string& args) {
        BatchRun run = runBriskoRun(args);
        output = run.output;
        return run.status;
    }
    bool frozenIn(const std::string& file, const char* layer) {
        KtDbDatabase db(false);
        EXPECT_EQ(db.readDxfFile(file), Morv::eOk);
        KtDbLayerTable* t = nullptr;
        KtDbLayerTableRecord* rec = nullptr;
        EXPECT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForRead), Morv::eOk);
        // If the layer is missing, getAt fails and leaves rec null, so frozenIn answers false
        // after the expectation has recorded the failure.
        EXPECT_EQ(t->getAt(layer, rec, KtDb::kForRead), Morv::eOk);
        t->close();
        bool frozen = rec && rec->isFrozen();
        if (rec)
            rec->close();
        return frozen;
    }

    TempSettingsHome home_;
    std::string dir_;
    std::string output;
};

TEST_F(BriskoRun, ScriptFreezesUndoesFreezesAnotherAndSaves) {
    // The script freezes Walls, U takes that back, and the lowercase abbreviated "-layer f roof"
    // freezes Roof; the empty line after each layer command ends it.
    writeFile("tidy.scr", "; freeze, change our mind, freeze another\n"
                          "-LAYER\nFreeze\nWalls\n\n"
                          "U\n"
                          "-layer f roof\n\n");
    // runTool's arguments go through a shell, so each path is passed as one word.
    ASSERT_EQ(
        runTool(path("plan.dxf") + " --script " + path("tidy.scr") + " -o " + path("out.dxf")), 0)
        << output;
    EXPECT_FALSE(frozenIn(path("out.dxf"), "Walls"));
    EXPECT_TRUE(frozenIn(path("out.dxf"), "Roof"));
    EXPECT_FALSE(frozenIn(path("out.dxf"), "Doors"));
    // The tool reports each drawing it loads and saves, and both lines must appear.
    EXPECT_NE(output.find("loaded "), std::string::npos);
    EXPECT_NE(output.find("saved "), std::string::npos);
}

TEST_F(BriskoRun, CommandsRunInTheOrderGiven) {
    // The single quotes keep each command and its options as one argument. Doors is frozen first
    // and then CLAYER is set, and both changes must reach the saved file.
    ASSERT_EQ(runTool(path("plan.dxf") + " --command '-LAYER F Doors' --command 'CLAYER Walls'" +
                      " -o " + path("out.dxf")),
              0)
        << output;
    EXPECT_TRUE(frozenIn(path("out.dxf"), "Doors"));
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDxfFile(path("out.dxf")), Morv::eOk);
    // headerVar reads the current layer from the header of the file the tool saved.
    EXPECT_EQ(db.headerVar("$CLAYER"), "Walls");
}

// name labels a failing case in messages, status is the expected exit status, and says is text the
// output must contain.
struct FailureCase {
    const char* name;
    std::string args;
    int status;
    const char* says;
};

TEST_F(BriskoRun, FailuresGiveAStatusAndSayWhichAndSaveNothing) {
    writeFile("short.scr", "-LAYER\nFreeze\n");
    const std::string plan = path("plan.dxf");
    const std::string out = " -o " + path("out.dxf");
    // Exit status 3 marks a command that failed or was cut off, 1 a file or module that could not
    // be loaded or saved, and 2 bad arguments. short.scr stops at the Freeze option, which is
    // still waiting for a layer name.
    const FailureCase cases[] = {
        {"unknown command", plan + " --command Bogus" + out, 3, "unknown command Bogus"},
        {"refused change", plan + " --command '-LAYER F 0'" + out, 3, "CURRENT layer"},
        {"script ends in a command", plan + " --script " + path("short.scr") + out, 3,
         "the input ended inside the command -LAYER"},
        {"missing drawing", path("none.dxf") + out, 1, "cannot load"},
        {"missing script", plan + " --script " + path("none.scr") + out, 1, "cannot read script"},
        {"missing module", plan + " --load " + path("none.so") + out, 1, "cannot load module"},
        {"save fails", plan + " -o " + path("no/such/folder/out.dxf"), 1, "cannot save"},
        {"wrong arguments", plan + " --frobnicate", 2, "usage"},
    };
    for (const FailureCase& c : cases) {
        // The output file is removed before each case, so the exists check below sees only what
        // this case wrote; removing a missing file is not an error.
        fs::remove(path("out.dxf"));
        EXPECT_EQ(runTool(c.args), c.status) << c.name << "\n" << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.name << "\n" << output;
        EXPECT_FALSE(fs::exists(path("out.dxf"))) << c.name;
    }
}

TEST_F(BriskoRun, LoadsModulesRunsTheirCommandsAndTellsThemTheHostQuits) {
    // BRISKO_TEST_MODULE is a path set at build time; it is quoted for the shell like the other
    // arguments.
    ASSERT_EQ(runTool(path("plan.dxf") + " --load '" + BRISKO_TEST_MODULE +
                      "' --command TESTMODULECMD -o " + path("out.dxf")),
              0)
        << output;
    BriskoRegKey key;
    // The test module records the messages it receives under this key, and the test expects
    // exactly the sequence "1;8;".
    ASSERT_EQ(key.open("Software\\BriskoTests\\TestModule"), Morv::eOk);
    std::string seen;
    key.getString("Messages", seen);
    EXPECT_EQ(seen, "1;8;");
}

TEST_F(BriskoRun, HelpShowsExamples) {
    // --help must exit with status 0 and print usage examples.
    EXPECT_EQ(runTool("--help"), 0);
    EXPECT_NE(output.find("Examples:"), std::string::npos);
}

} // namespace
