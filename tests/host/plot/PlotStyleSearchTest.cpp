/*
 * Tests the plot style search: how setPrintstylePath orders and checks the user's folders around
 * the program's own plotstyles folder, how searchPrintstylePath resolves a table name against
 * those folders and then the folder of an opened drawing, how FilePath::FindFiles lists matching
 * files, and how a layout's style sheet name survives a DXF save and reload. Each test gets a
 * fresh settings home from TempSettingsHome, and SetUp makes the folders first, second and drawing
 * under it, which the tests fill with one-byte files.
 */
#include "BriskoSettings.h"
#include "KtDbDatabase.h"
#include "KtDbLayout.h"
#include "KtDbLayoutManager.h"
#include "MorvPlotManager.h"
#include "TempSettingsHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class PlotStyleSearch : public testing::Test {
protected:
    // home_ is declared before root_, so its folder already exists when SetUp runs.
    void SetUp() override {
        root_ = fs::path(home_.folder()) / "tables";
        for (const char* sub : {"first", "second", "drawing"})
            fs::create_directories(root_ / sub);
    }
    std::string folder(const char* sub) const { return (root_ / sub).string(); }
    // Only the file's existence matters to the search, so one byte of content is enough.
    void touch(const char* sub, const char* name) const {
        std::ofstream(root_ / sub / name) << "x";
    }

    TempSettingsHome home_;
    fs::path root_;
};

TEST_F(PlotStyleSearch, TheUserFoldersComeFirstAndTheProgramsTablesLast) {
    const std::string own =
        (fs::path(briskoSupportFolder()) / "plotstyles").lexically_normal().string();
    // With nothing set, the list holds only the program's own folder, in normalised form.
    EXPECT_EQ(getPrintstylePath(), std::vector<std::string>{own});

    // The program's own folder may be given anywhere in the list, but it is moved to the end while
    // the user folders keep their order.
    ASSERT_EQ(setPrintstylePath({folder("first"), own, folder("second")}), Morv::eOk);
    EXPECT_EQ(getPrintstylePath(),
              (std::vector<std::string>{folder("first"), folder("second"), own}));
    EXPECT_EQ(setPrintstylePath({"a;b"}), Morv::eInvalidInput);
    EXPECT_EQ(setPrintstylePath({""}), Morv::eInvalidInput);
    // The two refused calls leave the stored list of three folders as it was.
    EXPECT_EQ(getPrintstylePath().size(), 3u);
}

TEST_F(PlotStyleSearch, ATableIsFoundInTheFirstFolderThatHoldsItThenBesideTheDrawing) {
    touch("first", "plan.ctb");
    touch("second", "plan.ctb");
    touch("second", "Site.CTB");
    touch("drawing", "local.stb");
    touch("drawing", "monochrome.ctb");
    ASSERT_EQ(setPrintstylePath({folder("first"), folder("second")}), Morv::eOk);
    KtDbDatabase db;
    // The drawing is saved into the drawing folder so that a copy read back from that file knows
    // the folder beside it.
    const std::string drawing = folder("drawing") + "/house.dxf";
    ASSERT_EQ(db.saveAs(drawing), Morv::eOk);
    // Only opened is read from a file; db keeps no folder, which the last check below relies on.
    KtDbDatabase opened(false);
    ASSERT_EQ(opened.readDxfFile(drawing), Morv::eOk);

    struct Case {
        const char* name;
        std::string found; // empty: not found
    };
    // Matching ignores case, so site.ctb finds Site.CTB. Any folder part of the name is dropped,
    // so only the file name is searched, while "..", "" and a missing table find nothing.
    const Case cases[] = {
        {"plan.ctb", folder("first") + "/plan.ctb"},
        {"site.ctb", folder("second") + "/Site.CTB"},
        {"local.stb", folder("drawing") + "/local.stb"},
        // The program's own table comes before one of that name beside the drawing.
        {"monochrome.ctb", briskoSupportFolder() + "/plotstyles/monochrome.ctb"},
        // Only the file name of a name read from a drawing counts.
        {"../second/Site.CTB", folder("second") + "/Site.CTB"},
        {"C:\\plots\\local.stb", folder("drawing") + "/local.stb"},
        {"..", ""},
        {"", ""},
        {"missing.ctb", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // path is compared only when a match is expected, so what a failed search leaves in it is
        // not checked.
        std::string path = "unchanged";
        EXPECT_EQ(searchPrintstylePath(c.name, path, &opened), !c.found.empty());
        if (!c.found.empty()) {
            // Both sides are normalised, so a doubled or differing separator between folder and
            // name does not fail the match.
            EXPECT_EQ(fs::path(path).lexically_normal(), fs::path(c.found).lexically_normal());
        }
    }
    std::string path;
    EXPECT_FALSE(searchPrintstylePath("local.stb", path, &db)) << "a new drawing has no folder";
}

TEST_F(PlotStyleSearch, FindFilesListsTheMatchingFilesOfOneFolderByName) {
    touch("first", "b.ctb");
    touch("first", "A.CTB");
    touch("first", "c.stb");
    fs::create_directories(root_ / "first" / "sub.ctb");
    touch("first", "ctb");
    // The folder named sub.ctb and the file named ctb are left out, and the matches come back as
    // full paths in the order shown.
    EXPECT_EQ(FilePath::FindFiles(folder("first"), "*.ctb"),
              (std::vector<std::string>{folder("first") + "/A.CTB", folder("first") + "/b.ctb"}));
    // A folder that does not exist gives an empty list rather than a failure.
    EXPECT_TRUE(FilePath::FindFiles(folder("nowhere"), "*.ctb").empty());
}

TEST_F(PlotStyleSearch, TheLayoutsStyleSheetIsKeptThroughASaveAndLoad) {
    KtDbDatabase db;
    KtDbObjectId layoutId;
    // A new database already holds a layout named Layout1.
    ASSERT_EQ(KtDbLayoutManager(&db).findLayoutNamed("Layout1", layoutId), Morv::eOk);
    KtDbLayout* layout = nullptr;
    ASSERT_EQ(ktdbOpenObject(layout, layoutId, KtDb::kForWrite), Morv::eOk);
    EXPECT_EQ(layout->getCurrentStyleSheet(), "");
    // A name with a line break is refused, and the stored name stays empty.
    EXPECT_EQ(layout->setCurrentStyleSheet("bad\nname.ctb"), Morv::eInvalidInput);
    EXPECT_EQ(layout->setCurrentStyleSheet("monochrome.ctb"), Morv::eOk);
    // The layout is closed before saveAs so that the change is in the database when it is written.
    layout->close();

    const std::string path = folder("drawing") + "/sheet.dxf";
    ASSERT_EQ(db.saveAs(path), Morv::eOk);
    KtDbDatabase again(false);
    ASSERT_EQ(again.readDxfFile(path), Morv::eOk);
    ASSERT_EQ(KtDbLayoutManager(&again).findLayoutNamed("Layout1", layoutId), Morv::eOk);
    KtDbLayout* read = nullptr;
    ASSERT_EQ(ktdbOpenObject(read, layoutId, KtDb::kForRead), Morv::eOk);
    EXPECT_EQ(read->getCurrentStyleSheet(), "monochrome.ctb");
    read->close();

    // In the file it is group 7 of the plot settings, before the layout's own groups.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string dxf = text.str();
    // In the DXF text a group code stands on its own line, indented to three characters, with its
    // value on the next line.
    const std::size_t group7 = dxf.find("\n  7\nmonochrome.ctb\n");
    ASSERT_NE(group7, std::string::npos);
    // The nearest AcDbPlotSettings marker before the value and the next AcDbLayout marker after it
    // place the name among the plot settings groups.
    EXPECT_LT(dxf.rfind("AcDbPlotSettings", group7), group7);
    EXPECT_GT(dxf.find("AcDbLayout\n", group7), group7);
}

} // namespace
