/*
 * Loads an R12 (AC1009) floor plan and checks the R2000 (AC1015) drawing the reader turns it into.
 * Table records gain the later version's records and subclass markers, dimension style block names
 * become pointers, entities get owners, groups move behind the right markers, viewports freeze
 * layers by pointer, and the objects section gains dictionaries and layouts. FloorPlan loads the
 * fixture afresh in SetUp for each test, and entity indices follow the file's order. Two
 * standalone tests build small R12 texts with dxf(): one keeps the handles a file already had, the
 * other needs exactly one warning for each repaired piece of damage.
 */
#include "DrawingChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace drawing_checks;

namespace {

const std::string kFloorPlan = std::string(BRISKO_FIXTURES) + "/dxf/r12/floor_plan.dxf";

// DXF text from lines of "code value", for small drawings written inside a test.
std::string dxf(std::string_view lines) {
    std::string out;
    while (!lines.empty()) {
        std::size_t nl = lines.find('\n');
        std::string_view line = lines.substr(0, nl);
        // A last line with no newline is taken whole and empties the input.
        lines.remove_prefix(nl == std::string_view::npos ? lines.size() : nl + 1);
        if (line.empty())
            continue;
        std::size_t sp = line.find(' ');
        out.append(line.substr(0, sp)).append("\n");
        out.append(sp == std::string_view::npos ? "" : line.substr(sp + 1)).append("\n");
    }
    return out;
}

// A fatal failure in SetUp makes gtest skip the test body, so tests never run on a database that
// failed to load.
class FloorPlan : public ::testing::Test {
protected:
    void SetUp() override {
        KtDbFileReport report;
        ASSERT_EQ(db.readDxfFile(kFloorPlan, &report), Morv::eOk) << report.error;
        // The warnings are kept for tests that check the load reported nothing.
        warnings = report.warnings;
    }

    // at() throws on a bad index, so a wrong entity count shows up as an error instead of reading
    // past the end.
    KtDbSlot* entity(std::size_t i) { return db.impl().entities.at(i); }
    // Block index 2 is the DOOR block; the owner test checks that its begin is named DOOR.
    KtDbBlockInfo& door() { return db.impl().blocks.at(2); }

    KtDbDatabase db{false};
    std::vector<std::string> warnings;
};

// The version becomes AC1015 both in the database and in $ACADVER, $HANDLING is dropped, and all
// six sections are present in the order shown.
TEST_F(FloorPlan, LoadsAsAConsistentR2000Drawing) {
    EXPECT_EQ(warnings, std::vector<std::string>{});
    EXPECT_EQ(db.dxfVersion(), "AC1015");
    EXPECT_EQ(db.headerVar("$ACADVER").value_or(""), "AC1015");
    EXPECT_TRUE(db.hasHeaderVar("$DWGCODEPAGE"));
    EXPECT_FALSE(db.hasHeaderVar("$HANDLING"));
    EXPECT_EQ(db.headerVar("$CLAYER").value_or(""), "WALLS");
    EXPECT_EQ(handleFaults(db), std::vector<std::string>{});
    EXPECT_EQ(danglingPointers(db), std::vector<std::string>{});
    std::vector<std::string> sections;
    for (const KtDbSectionInfo& s : db.impl().sections)
        sections.push_back(s.name);
    EXPECT_EQ(sections, (std::vector<std::string>{"HEADER", "CLASSES", "TABLES", "BLOCKS",
                                                  "ENTITIES", "OBJECTS"}));
}

// Tables have a null owner and records their table. Each record carries exactly two markers, the
// first AcDbSymbolTableRecord; the DIMSTYLE table carries one extra marker of its own.
TEST_F(FloorPlan, TablesGainTheRecordsOfLaterVersionsAndKeepTheirOwn) {
    KtDbDatabase::Impl& impl = db.impl();
    std::vector<std::string> tables;
    for (const KtDbTableInfo& t : impl.tables) {
        tables.push_back(t.name);
        EXPECT_EQ(ownerOf(KtDbObjectId(t.table)), KtDbObjectId()) << t.name;
        std::vector<std::string> tableMarkers{"AcDbSymbolTable"};
        if (t.name == "DIMSTYLE")
            tableMarkers.push_back("AcDbDimStyleTable");
        EXPECT_EQ(markersOf(t.table), tableMarkers);
        for (KtDbSlot* r : t.records) {
            EXPECT_EQ(ownerOf(KtDbObjectId(r)), KtDbObjectId(t.table)) << describe(r);
            std::vector<std::string> m = markersOf(r);
            ASSERT_EQ(m.size(), 2u) << describe(r);
            EXPECT_EQ(m[0], "AcDbSymbolTableRecord");
        }
    }
    EXPECT_EQ(tables, (std::vector<std::string>{"VPORT", "LTYPE", "LAYER", "STYLE", "VIEW", "UCS",
                                                "APPID", "DIMSTYLE", "BLOCK_RECORD"}));
    // ByBlock and ByLayer are added next to the file's own CONTINUOUS and DASHED.
    for (const char* lt : {"ByBlock", "ByLayer", "CONTINUOUS", "DASHED"})
        EXPECT_NE(impl.recordByName("LTYPE", lt), nullptr) << lt;
    EXPECT_EQ(impl.table("LAYER")->records.size(), 3u);
    // The HIDDEN layer keeps its negative color value as read.
    EXPECT_EQ(impl.recordByName("LAYER", "HIDDEN")->object->tags().intOr(62, 0), -3);
    std::vector<std::string> blocks;
    for (KtDbSlot* r : impl.table("BLOCK_RECORD")->records)
        blocks.emplace_back(r->object->tags().stringOr(2, ""));
    // The anonymous *D1 block also gets a record, after the named DOOR.
    EXPECT_EQ(blocks, (std::vector<std::string>{"*Model_Space", "*Paper_Space", "DOOR", "*D1"}));
}

// The style starts with its 105 handle; the name groups 5, 6 and 7 and the pointers 343 and 344
// are gone, 342 resolves to DOOR's block record, and other values such as 41 stay.
TEST_F(FloorPlan, DimensionStyleArrowBecomesABlockPointer) {
    KtDbSlot* style = db.impl().recordByName("DIMSTYLE", "STANDARD");
    ASSERT_NE(style, nullptr);
    const KtDbTagList& t = style->object->tags();
    EXPECT_EQ(t.code(0), 105);
    for (int gone : {5, 6, 7, 343, 344})
        EXPECT_LT(t.findData(gone), 0) << gone;
    EXPECT_EQ(style->object->idFromHandleText(t.stringOr(342, "")), KtDbObjectId(door().record));
    EXPECT_EQ(t.realOr(41, 0), 0.18);
}

TEST_F(FloorPlan, EntitiesBelongToTheirSpaceBlockOrParent) {
    KtDbObjectId model = db.modelSpaceId(), paper = db.paperSpaceId();
    // Entities 3 and 6 are the INSERT and the POLYLINE; their attributes, vertices and SEQENDs
    // belong to them, not to model space.
    KtDbObjectId insert(entity(3)), polyline(entity(6));
    struct Expected {
        const char* type;
        KtDbObjectId owner;
    };
    std::vector<Expected> expected{
        {"LINE", model},      {"CIRCLE", model},    {"TEXT", model},      {"INSERT", model},
        {"ATTRIB", insert},   {"SEQEND", insert},   {"POLYLINE", model},  {"VERTEX", polyline},
        {"VERTEX", polyline}, {"VERTEX", polyline}, {"SEQEND", polyline}, {"LINE", paper},
        {"VIEWPORT", paper},  {"VIEWPORT", paper},  {"DIMENSION", model}};
    // The count is checked first so that the loop's entity(i) calls stay in range.
    ASSERT_EQ(db.impl().entities.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entity(i)->object->dxfName(), expected[i].type) << i;
        EXPECT_EQ(ownerOf(KtDbObjectId(entity(i))), expected[i].owner) << describe(entity(i));
    }
    KtDbObjectId doorRecord(door().record);
    EXPECT_EQ(door().begin->object->tags().stringOr(2, ""), "DOOR");
    EXPECT_EQ(ownerOf(KtDbObjectId(door().begin)), doorRecord);
    EXPECT_EQ(ownerOf(KtDbObjectId(door().end)), doorRecord);
    for (KtDbSlot* e : door().entities)
        EXPECT_EQ(ownerOf(KtDbObjectId(e)), doorRecord) << describe(e);
}

TEST_F(FloorPlan, EntitiesGetSubclassMarkersWithTheirGroupsInPlace) {
    using Markers = std::vector<std::string>;
    struct Case {
        KtDbSlot* slot;
        Markers markers;
    };
    // TEXT gets AcDbText twice, once for its common groups and once for those after the later
    // subclass marker.
    std::vector<Case> cases{
        {entity(0), {"AcDbEntity", "AcDbLine"}},
        {entity(1), {"AcDbEntity", "AcDbCircle"}},
        {entity(2), {"AcDbEntity", "AcDbText", "AcDbText"}},
        {entity(3), {"AcDbEntity", "AcDbBlockReference"}},
        {entity(4), {"AcDbEntity", "AcDbText", "AcDbAttribute"}},
        {entity(5), {"AcDbEntity"}},
        {entity(6), {"AcDbEntity", "AcDb2dPolyline"}},
        {entity(7), {"AcDbEntity", "AcDbVertex", "AcDb2dVertex"}},
        {entity(12), {"AcDbEntity", "AcDbViewport"}},
        {entity(14),
         {"AcDbEntity", "AcDbDimension", "AcDbAlignedDimension", "AcDbRotatedDimension"}},
        {door().begin, {"AcDbEntity", "AcDbBlockBegin"}},
        {door().entities.at(1), {"AcDbEntity", "AcDbCircle", "AcDbArc"}},
        {door().entities.at(2), {"AcDbEntity", "AcDbText", "AcDbAttributeDefinition"}},
        {door().end, {"AcDbEntity", "AcDbBlockEnd"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markersOf(c.slot), c.markers) << describe(c.slot);

    // Groups that moved to a later subclass, and the common ones that stay with the entity.
    struct Group {
        KtDbSlot* slot;
        const char* marker;
        int code;
        const char* value;
    };
    // valueAfterMarker looks for the code behind the given marker. Example: TEXT's 73 moves behind
    // the second AcDbText, while layer 8 and paper space flag 67 stay behind AcDbEntity.
    for (Group g :
         {Group{entity(2), "AcDbText", 73, "2"}, Group{door().entities.at(1), "AcDbArc", 50, "0.0"},
          Group{door().entities.at(2), "AcDbAttributeDefinition", 2, "NUMBER"},
          Group{entity(4), "AcDbAttribute", 2, "NUMBER"},
          Group{entity(0), "AcDbEntity", 8, "WALLS"}, Group{entity(11), "AcDbEntity", 67, "1"},
          Group{entity(14), "AcDbDimension", 3, "STANDARD"},
          Group{entity(14), "AcDbAlignedDimension", 14, "10.0"},
          Group{entity(14), "AcDbAlignedDimension", 50, "0.0"}})
        EXPECT_EQ(valueAfterMarker(KtDbObjectId(g.slot), g.marker, g.code), g.value)
            << describe(g.slot) << " " << g.code;

    // Extended data stays last.
    const KtDbTagList& wall = entity(0)->object->tags();
    // The second-to-last group is 1001 and the last value is the wall's text, so the extended data
    // stayed after all moved groups.
    ASSERT_GE(wall.size(), 2u);
    EXPECT_EQ(wall.code(wall.size() - 2), 1001);
    EXPECT_EQ(wall.value(wall.size() - 1), "outer wall");
}

TEST_F(FloorPlan, ViewportFreezesItsLayersByPointer) {
    const KtDbTagList& overall = entity(12)->object->tags();
    // Entity 12, the overall viewport, freezes no layers.
    EXPECT_LT(overall.find(331), 0);
    KtDbSlot* vp = entity(13);
    const KtDbTagList& t = vp->object->tags();
    std::vector<KtDbObjectId> frozen;
    // The scan stops at the start of extended data, so only the entity's own 331 groups count.
    for (std::size_t i = 0; i < t.xdataStart(); ++i)
        if (t.code(i) == 331)
            frozen.push_back(vp->object->idFromHandleText(t.value(i)));
    EXPECT_EQ(frozen,
              std::vector<KtDbObjectId>{KtDbObjectId(db.impl().recordByName("LAYER", "HIDDEN"))});
    // The MVIEW string in the viewport's extended data survives the upgrade.
    long mview = t.find(1000);
    ASSERT_GE(mview, 0);
    EXPECT_EQ(t.value(static_cast<std::size_t>(mview)), "MVIEW");
}

TEST_F(FloorPlan, ObjectsSectionHasTheDictionariesAndLayouts) {
    expectSpacesLinkedToLayouts(db);
    expectNormalPlotStyle(db);
    const KtDbTagList& classes = db.impl().classes;
    // A class counts as present when some code 1 group in the CLASSES list carries its name.
    for (const char* name : {"ACDBDICTIONARYWDFLT", "ACDBPLACEHOLDER", "LAYOUT"}) {
        bool found = false;
        for (std::size_t i = 0; i < classes.size(); ++i)
            found = found || (classes.code(i) == 1 && classes.value(i) == name);
        EXPECT_TRUE(found) << name;
    }
}

TEST_F(FloorPlan, SavesAsR2000AndReloadsUnchanged) {
    expectRoundTrip(db);
}

// A file written with handles on keeps them; the objects without one get handles above all
// of them, even where the file's handles are small numbers.
TEST(R12Upgrade, KeepsTheHandlesTheFileHad) {
    // The file has $HANDLING on with a small $HANDSEED; the load must give no warnings, find LINE
    // under handle 1 and CIRCLE under handle 2, and still pass the handle, pointer and round-trip
    // checks.
    std::string text = dxf(R"(
0 SECTION
2 HEADER
9 $ACADVER
1 AC1009
9 $HANDLING
70 1
9 $HANDSEED
5 3
0 ENDSEC
0 SECTION
2 TABLES
0 TABLE
2 LAYER
70 1
0 LAYER
2 0
70 0
62 7
6 CONTINUOUS
0 ENDTAB
0 ENDSEC
0 SECTION
2 ENTITIES
0 LINE
5 1
8 0
10 0
20 0
30 0
11 1
21 1
31 0
0 CIRCLE
5 2
8 0
10 0
20 0
30 0
40 1
0 ENDSEC
0 EOF
)");
    KtDbDatabase db(false);
    KtDbFileReport report;
    ASSERT_EQ(ktdxfReadBuffer(db, text, "handles.dxf", &report), Morv::eOk) << report.error;
    EXPECT_EQ(report.warnings, std::vector<std::string>{});
    for (auto [handle, type] : {std::pair{1u, "LINE"}, std::pair{2u, "CIRCLE"}}) {
        KtDbObjectId id;
        ASSERT_EQ(db.getKtDbObjectId(id, false, handle), Morv::eOk) << type;
        ASSERT_TRUE(id.isValid()) << type;
        EXPECT_EQ(id.slot()->object->dxfName(), type);
    }
    EXPECT_EQ(handleFaults(db), std::vector<std::string>{});
    EXPECT_EQ(danglingPointers(db), std::vector<std::string>{});
    expectRoundTrip(db);
}

// Damage is repaired and reported; the ordinary upgrade of the fixture above reports nothing.
TEST(R12Upgrade, ReportsDamageItRepairs) {
    // Each case is a damaged R12 body. Loading must succeed with exactly one warning containing
    // the given text, and leave handles, pointers and space-to-layout links consistent.
    struct Case {
        const char* what;
        std::string text;
        const char* warning;
    };
    std::vector<Case> cases{
        {"arrow block missing", dxf(R"(
0 SECTION
2 TABLES
0 TABLE
2 DIMSTYLE
70 1
0 DIMSTYLE
2 STANDARD
70 0
3 
4 
5 NOSUCH
0 ENDTAB
0 ENDSEC
0 EOF
)"),
         "NOSUCH"},
        {"vertex without polyline", dxf(R"(
0 SECTION
2 ENTITIES
0 VERTEX
8 0
10 0
20 0
30 0
0 ENDSEC
0 EOF
)"),
         "VERTEX"},
    };
    for (const Case& c : cases) {
        KtDbDatabase db(false);
        KtDbFileReport report;
        // Each case gets the same AC1009 header prepended; the damaged body follows it. The "3 "
        // and "4 " lines keep their trailing space so their values come out empty, and "5 NOSUCH"
        // names a block the file lacks.
        std::string text = dxf(R"(
0 SECTION
2 HEADER
9 $ACADVER
1 AC1009
0 ENDSEC
)") + c.text;
        ASSERT_EQ(ktdxfReadBuffer(db, text, "damaged.dxf", &report), Morv::eOk)
            << c.what << ": " << report.error;
        ASSERT_EQ(report.warnings.size(), 1u) << c.what;
        EXPECT_NE(report.warnings[0].find(c.warning), std::string::npos) << report.warnings[0];
        EXPECT_EQ(handleFaults(db), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(danglingPointers(db), std::vector<std::string>{}) << c.what;
        expectSpacesLinkedToLayouts(db);
    }
}

} // namespace
