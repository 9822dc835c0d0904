/*
 * Runs the batch program on a copy of the layer_filters.dxf fixture with a -LAYERFILTER script,
 * then reads the saved drawing back and compares its filter tree as text. describe writes one line
 * per filter, indented two spaces per depth, followed by a group's layer names or a property
 * filter's expression. It then recurses into the nested filters. A second test runs one refusing
 * script per case and expects exit status 3, the refusal message in the output, and no saved file.
 */
#include "BatchRunner.h"
#include "KtDbDatabase.h"
#include "KtDbSymbolTable.h"
#include "KtLyLayerFilterManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Gives "?" when the record cannot be opened, so a bad id shows up in the text instead of stopping
// the walk.
std::string layerName(KtDbObjectId id) {
    KtDbSymbolTableRecord* rec = nullptr;
    if (ktdbOpenObject(rec, id, KtDb::kForRead) != Morv::eOk)
        return "?";
    std::string name = rec->name();
    rec->close();
    return name;
}

// Groups are told apart by dynamic_cast; a property filter with an empty expression prints its
// name alone.
void describe(const KtLyLayerFilter* f, int depth, std::string& out) {
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + f->name();
    if (const auto* g = dynamic_cast<const KtLyLayerGroup*>(f)) {
        for (KtDbObjectId id : g->layerIds())
            out += " " + layerName(id);
    } else if (!f->filterExpression().empty()) {
        out += " " + f->filterExpression();
    }
    out += "\n";
    for (const KtLyLayerFilter* c : f->getNestedFilters())
        describe(c, depth + 1, out);
}

class LayerFilterCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Test name and process id make the directory unique per test, so one test's out.dxf
        // cannot satisfy another's check.
        dir = fs::temp_directory_path() /
              ("lycmd_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // The run works on a copy, leaving the shared fixture as it was.
        fs::copy_file(std::string(BRISKO_FIXTURES) + "/dxf/layer_filters.dxf", dir / "in.dxf");
    }
    void TearDown() override { fs::remove_all(dir); }

    BatchRun run(const std::string& script) {
        std::ofstream(dir / "s.scr") << script;
        // Each path is wrapped in single quotes; out.dxf is where a successful run saves the
        // drawing.
        return runBriskoRun("'" + (dir / "in.dxf").string() + "' --script '" +
                            (dir / "s.scr").string() + "' -o '" + (dir / "out.dxf").string() + "'");
    }

    fs::path dir;
};

TEST_F(LayerFilterCommand, ScriptedFiltersAreInTheSavedDrawing) {
    // New takes a name and rows of terms, with a blank line ending the rows. "?" lists the
    // filters, and the last blank line ends the command.
    const BatchRun r = run("-LAYERFILTER\n"
                           "New Doors NAME==D* \"COLOR == RGB:255,0,0\" OR LOCKED==\"TRUE\"\n"
                           "\n"
                           "Group \"Two Walls\" \"Wall-A, Door\"\n"
                           "Delete Legacy\n"
                           "Current \"Walls A\"\n"
                           "Invert ON\n"
                           "?\n"
                           "\n");
    ASSERT_EQ(r.status, 0) << r.output;
    // The listing marks the current filter with "*" and shows its kind in brackets.
    EXPECT_NE(r.output.find("* Walls A  [property]"), std::string::npos) << r.output;

    KtDbDatabase db(false);
    ASSERT_EQ(db.readDxfFile((dir / "out.dxf").string()), Morv::eOk);
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(&db);
    KtLyLayerFilter *root = nullptr, *current = nullptr;
    ASSERT_EQ(mgr->getFilters(root, current), Morv::eOk);
    std::string tree;
    describe(root, 0, tree);
    // Terms come back with quoted values and AND between them, and the OR between rows is kept.
    // Legacy is gone, and the new filters follow the fixture's in the order they were made.
    EXPECT_EQ(tree, "All\n"
                    "  All Used Layers\n"
                    "  Walls NAME==\"Wall*\" AND FROZEN==\"FALSE\"\n"
                    "    Walls A NAME==\"Wall-A\"\n"
                    "  Picked Wall-A Door\n"
                    "  Doors NAME==\"D*\" AND COLOR==\"RGB:255,0,0\" OR LOCKED==\"TRUE\"\n"
                    "  Two Walls Wall-A Door\n");
    EXPECT_EQ(current->name(), "Walls A");
    EXPECT_TRUE(mgr->invertFilter());
}

TEST_F(LayerFilterCommand, RefusalsFailTheRunAndLeaveTheDrawingUnsaved) {
    const struct {
        const char* script;
        const char* told;
    } cases[] = {
        {"-LAYERFILTER\nCurrent Nothing\n\n", "Cannot find layer filter \"Nothing\"."},
        {"-LAYERFILTER\nDelete \"All Used Layers\"\n\n", "cannot be deleted"},
        {"-LAYERFILTER\nNew walls\n\n", "A layer filter named \"walls\" already exists."},
        {"-LAYERFILTER\nNew Odd SIZE==3\n\n\n", "Invalid filter expression"},
        {"-LAYERFILTER\nNew Odd NAME\n\n", "Invalid filter term \"NAME\""},
        {"-LAYERFILTER\nGroup G \"Wall-A,Nowhere\"\n\n", "Cannot find layer \"Nowhere\"."},
    };
    // All cases share one directory, so an out.dxf left by an earlier case would also fail every
    // later check.
    for (const auto& c : cases) {
        const BatchRun r = run(c.script);
        EXPECT_EQ(r.status, 3) << c.script << r.output;
        EXPECT_NE(r.output.find(c.told), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(dir / "out.dxf")) << c.script;
    }
}

} // namespace
