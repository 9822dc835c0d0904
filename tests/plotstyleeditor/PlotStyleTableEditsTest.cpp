/*
 * Each fixture test copies a shipped plot style table into a temporary folder of its own, opens it
 * with PlotStyleTableEdits and edits it. It then checks the result either through table() or by
 * rereading the saved file with BriskoPlotStyleTable and comparing the whole table. The
 * ShippedTable fixture owns that folder: copyOf creates it and TearDown deletes it. The tests also
 * follow modified(), which an accepted edit sets and a successful save clears, and the reason
 * string, which every refusal or failure must fill.
 */
#include "PlotStyleTableEdits.h"

#include "BriskoPlotStyleTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Property = PlotStyleTableEdits::Property;

// A copy of a shipped table in a folder of its own, removed afterwards.
class ShippedTable : public ::testing::Test {
protected:
    // Deletes the folder with the copy and whatever save wrote into it; gtest runs this even after
    // a failed assertion.
    void TearDown() override { fs::remove_all(folder_); }

    std::string copyOf(const std::string& name) {
        // The folder is named from the fixture object's address, so fixture objects alive at the
        // same time never share a folder.
        folder_ = fs::temp_directory_path() /
                  ("pse-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(folder_);
        const fs::path to = folder_ / name;
        // BRISKO_SUPPORT_DIR comes from the build; copy_file throws if the shipped table is
        // missing or the target already exists, which fails the test.
        fs::copy_file(fs::path(BRISKO_SUPPORT_DIR) / "plotstyles" / name, to);
        return to.string();
    }

    // Loads the file into a fresh table independent of the editor; EXPECT rather than ASSERT lets
    // it return the table, so the caller's comparison still runs and reports too.
    static BriskoPlotStyleTable reread(const std::string& path) {
        BriskoPlotStyleTable t;
        std::string why;
        EXPECT_TRUE(t.load(path, why)) << why;
        return t;
    }

    fs::path folder_;
};

TEST_F(ShippedTable, ColourChangeIsSavedAndTheRestOfTheTableKept) {
    const std::string path = copyOf("monochrome.ctb");
    const BriskoPlotStyleTable before = reread(path);
    PlotStyleTableEdits edits;
    std::string why;
    ASSERT_TRUE(edits.open(path, why)) << why;
    EXPECT_FALSE(edits.modified());
    const std::int32_t teal = BriskoPlotStyle::trueColor(0x00, 0x80, 0x80);
    ASSERT_TRUE(edits.setProperty(2, Property::kColor, teal, why)) << why;
    EXPECT_TRUE(edits.modified());
    ASSERT_TRUE(edits.save(why)) << why;
    EXPECT_FALSE(edits.modified());

    // Only style 2's colour and mode colour may differ from the table read before the edit;
    // operator== compares every other field and style as well.
    BriskoPlotStyleTable expected = before;
    expected.styles[2].color = teal;
    expected.styles[2].modeColor = teal;
    EXPECT_EQ(reread(path), expected);
}

TEST_F(ShippedTable, ValuesAPropertyDoesNotTakeAreRefusedAndChangeNothing) {
    PlotStyleTableEdits edits;
    std::string why;
    ASSERT_TRUE(edits.open(copyOf("monochrome.ctb"), why)) << why;
    const BriskoPlotStyleTable before = edits.table();
    // Lineweights are given as indexes into this list, so 0 to weights - 1 are valid and weights
    // is one past the end.
    const auto weights = static_cast<std::int32_t>(before.lineweights.size());
    struct Case {
        Property property;
        std::int32_t value;
    };
    // An index colour (not a true colour), and one past each end of every range.
    const Case refused[] = {
        {Property::kColor, 5},
        {Property::kColor, static_cast<std::int32_t>(0xC1FF0000u)},
        {Property::kColor, static_cast<std::int32_t>(0xC3000000u)},
        {Property::kColor, static_cast<std::int32_t>(0xC3000100u)},
        {Property::kScreen, -1},
        {Property::kScreen, 101},
        {Property::kPhysicalPen, 33},
        {Property::kVirtualPen, 256},
        {Property::kLinetype, -1},
        {Property::kLinetype, BriskoPlotStyle::kObjectLinetype + 1},
        {Property::kLineweight, weights},
        {Property::kLineweight, -1},
        {Property::kEndStyle, BriskoPlotStyle::kObjectEndStyle + 1},
        {Property::kJoinStyle, 4},
        {Property::kFillStyle, 63},
        {Property::kFillStyle, BriskoPlotStyle::kObjectFillStyle + 1},
    };
    // The reason is cleared before each case, so each refusal has to supply its own text rather
    // than leave an earlier one.
    for (const Case& c : refused) {
        why.clear();
        EXPECT_FALSE(edits.setProperty(0, c.property, c.value, why))
            << static_cast<int>(c.property) << " " << c.value;
        EXPECT_FALSE(why.empty());
    }
    // An index equal to the style count is one past the last style.
    EXPECT_FALSE(edits.setProperty(before.styles.size(), Property::kScreen, 50, why));
    EXPECT_FALSE(edits.setDescription(0, "two\nlines", why));
    // After all refusals the table must still equal the copy taken before them, and it must not
    // count as modified.
    EXPECT_EQ(edits.table(), before);
    EXPECT_FALSE(edits.modified());

    // The ends of the ranges and the "use the object's own" values are taken.
    const Case taken[] = {
        {Property::kColor, BriskoPlotStyle::kObjectColor},
        {Property::kColor, static_cast<std::int32_t>(0xC30000FFu)},
        {Property::kScreen, 0},
        {Property::kPhysicalPen, 32},
        {Property::kVirtualPen, 255},
        {Property::kLinetype, BriskoPlotStyle::kObjectLinetype},
        {Property::kLineweight, weights - 1},
        {Property::kLineweight, BriskoPlotStyle::kObjectLineweight},
        {Property::kEndStyle, 0},
        {Property::kJoinStyle, BriskoPlotStyle::kObjectJoinStyle},
        {Property::kFillStyle, 64},
    };
    // Cases are applied in order to style 0, so the last value of each property wins; the
    // lineweight check below expects kObjectLineweight, not weights - 1.
    for (const Case& c : taken)
        EXPECT_TRUE(edits.setProperty(0, c.property, c.value, why))
            << static_cast<int>(c.property) << " " << c.value << ": " << why;
    const BriskoPlotStyle& s = edits.table().styles[0];
    EXPECT_EQ(s.screen, 0);
    EXPECT_EQ(s.physicalPenNumber, 32);
    EXPECT_EQ(s.virtualPenNumber, 255);
    EXPECT_EQ(s.lineweight, BriskoPlotStyle::kObjectLineweight);
    EXPECT_EQ(s.fillStyle, 64);
}

TEST_F(ShippedTable, NamedStylesAreAddedAndDeletedButNeverNormal) {
    const std::string path = copyOf("brisko.stb");
    PlotStyleTableEdits edits;
    std::string why;
    ASSERT_TRUE(edits.open(path, why)) << why;
    const BriskoPlotStyleTable before = edits.table();
    ASSERT_TRUE(before.findStyle("Normal"));

    std::size_t index = 0;
    // Surrounding spaces are trimmed, and the new style is appended, so its index equals the old
    // style count.
    ASSERT_TRUE(edits.addStyle("  Dimensions  ", index, why)) << why;
    EXPECT_EQ(index, before.styles.size());
    EXPECT_EQ(edits.table().styles[index].name, "Dimensions");
    EXPECT_EQ(edits.table().styles[index].localizedName, "Dimensions");

    // Refused are an empty or blank name, a case-insensitive repeat of an existing name ("NORMAL",
    // "dimensions") and a name with a line break.
    for (const char* name : {"", "   ", "NORMAL", "dimensions", "two\nlines"}) {
        why.clear();
        EXPECT_FALSE(edits.addStyle(name, index, why)) << name;
        EXPECT_FALSE(why.empty()) << name;
    }
    EXPECT_EQ(edits.table().styles.size(), before.styles.size() + 1);

    // findStyle returns a pointer into styles, so subtracting data() gives its index.
    const std::size_t normal =
        static_cast<std::size_t>(edits.table().findStyle("Normal") - edits.table().styles.data());
    EXPECT_FALSE(edits.canDeleteStyle(normal));
    EXPECT_FALSE(edits.deleteStyle(normal, why));
    EXPECT_FALSE(edits.deleteStyle(edits.table().styles.size(), why));

    // Deleting a shipped style and saving leaves the others and the new one in the file.
    ASSERT_GE(before.styles.size(), 2u);
    // Picks style 0 unless that one is Normal, so the deletion below is always allowed.
    const std::size_t shipped = normal == 0 ? 1 : 0;
    const std::string gone = edits.table().styles[shipped].name;
    ASSERT_TRUE(edits.deleteStyle(shipped, why)) << why;
    ASSERT_TRUE(edits.save(why)) << why;
    const BriskoPlotStyleTable after = reread(path);
    // One style was added and one deleted, so the saved count equals the original.
    EXPECT_EQ(after.styles.size(), before.styles.size());
    EXPECT_FALSE(after.findStyle(gone));
    EXPECT_TRUE(after.findStyle("Dimensions"));
    EXPECT_TRUE(after.findStyle("Normal"));
}

TEST_F(ShippedTable, AColourTableKeepsItsStyles) {
    PlotStyleTableEdits edits;
    std::string why;
    ASSERT_TRUE(edits.open(copyOf("grayscale.ctb"), why)) << why;
    std::size_t index = 0;
    EXPECT_FALSE(edits.addStyle("Extra", index, why));
    // A .ctb table's styles can be neither added nor deleted; its count stays at 255.
    EXPECT_FALSE(edits.canDeleteStyle(3));
    EXPECT_FALSE(edits.deleteStyle(3, why));
    EXPECT_EQ(edits.table().styles.size(), 255u);
}

TEST_F(ShippedTable, AFailedSaveSaysWhyAndKeepsTheEdits) {
    const std::string path = copyOf("brisko.stb");
    PlotStyleTableEdits edits;
    std::string why;
    ASSERT_TRUE(edits.open(path, why)) << why;
    ASSERT_TRUE(edits.setProperty(0, Property::kScreen, 40, why)) << why;
    // Removing the folder makes the save fail; TearDown then finds nothing left to delete.
    fs::remove_all(folder_);
    why.clear();
    EXPECT_FALSE(edits.save(why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(edits.modified());
}

TEST(PlotStyleTableEdits, ABadTableIsNotOpened) {
    const fs::path bad = fs::temp_directory_path() / "pse-bad.stb";
    { std::ofstream(bad) << "not a table"; }
    PlotStyleTableEdits edits;
    std::string why;
    EXPECT_FALSE(edits.open(bad.string(), why));
    EXPECT_FALSE(why.empty());
    // A failed open leaves no path behind.
    EXPECT_TRUE(edits.path().empty());
    fs::remove(bad);
}

} // namespace
