/*
 * Checks that a default-constructed KtDbDatabase is already a complete drawing: version AC1032 as
 * text, no warnings, the expected header values, the standard table records owned by their tables,
 * spaces linked to layouts, a Normal plot style default, and a save and reload that gives back the
 * same groups. The checks on handles, pointers, layouts, plot styles and the round trip come from
 * drawing_checks and are shared with the R12 upgrade tests.
 */
#include "DrawingChecks.h"

#include <gtest/gtest.h>

using namespace drawing_checks;

namespace {

TEST(NewDrawing, IsAConsistentR2018Drawing) {
    KtDbDatabase db;
    // The streamed front() runs only when the check fails, that is when the list is not empty.
    EXPECT_TRUE(db.warnings().empty()) << db.warnings().front();
    EXPECT_EQ(db.dxfVersion(), "AC1032");
    EXPECT_FALSE(db.isBinaryDxf());
    EXPECT_EQ(db.originalFileName(), "");
    struct Var {
        const char* name;
        const char* value;
    };
    // Values are compared as text; a missing variable shows as "<missing>" instead of an empty
    // match.
    for (Var v : {Var{"$ACADVER", "AC1032"}, Var{"$DWGCODEPAGE", "ANSI_1252"}, Var{"$CLAYER", "0"},
                  Var{"$TILEMODE", "1"}, Var{"$PSTYLEMODE", "1"}, Var{"$EXTNAMES", "1"},
                  Var{"$LWDISPLAY", "0"}, Var{"$CELTYPE", "ByLayer"}, Var{"$CECOLOR", "256"},
                  Var{"$TEXTSTYLE", "Standard"}, Var{"$DIMSTYLE", "Standard"}})
        EXPECT_EQ(db.headerVar(v.name).value_or("<missing>"), v.value) << v.name;
    // Only the presence of these variables is checked, not their values.
    for (const char* name : {"$INSUNITS", "$MEASUREMENT", "$EXTMIN", "$EXTMAX", "$LIMMIN",
                             "$LIMMAX", "$CELWEIGHT", "$HANDSEED"})
        EXPECT_TRUE(db.hasHeaderVar(name)) << name;
    EXPECT_EQ(handleFaults(db), std::vector<std::string>{});
    EXPECT_EQ(danglingPointers(db), std::vector<std::string>{});
    EXPECT_TRUE(db.impl().entities.empty());
}

TEST(NewDrawing, HasTheStandardRecordsOwnedByTheirTables) {
    KtDbDatabase db;
    KtDbDatabase::Impl& impl = db.impl();
    struct Record {
        const char* table;
        const char* name;
    };
    for (Record r :
         {Record{"VPORT", "*Active"}, Record{"LTYPE", "ByBlock"}, Record{"LTYPE", "ByLayer"},
          Record{"LTYPE", "Continuous"}, Record{"LAYER", "0"}, Record{"STYLE", "Standard"},
          Record{"APPID", "ACAD"}, Record{"DIMSTYLE", "Standard"},
          Record{"BLOCK_RECORD", "*Model_Space"}, Record{"BLOCK_RECORD", "*Paper_Space"}}) {
        // Each record is looked up by table and name, and its owner must be the id of that same
        // table.
        KtDbSlot* s = impl.recordByName(r.table, r.name);
        ASSERT_NE(s, nullptr) << r.table << " " << r.name;
        EXPECT_EQ(s->object->ownerId(), db.tableId(r.table)) << r.name;
    }
    // VIEW and UCS need only a valid table id; no records are looked up in them.
    for (const char* table : {"VIEW", "UCS"})
        EXPECT_TRUE(db.tableId(table).isValid()) << table;
    EXPECT_EQ(db.clayer(), db.layerZero());
    // A new drawing does not create the DEFPOINTS layer.
    EXPECT_EQ(impl.recordByName("LAYER", "DEFPOINTS"), nullptr);
}

TEST(NewDrawing, SpacesAndLayoutsPointAtEachOther) {
    KtDbDatabase db;
    expectSpacesLinkedToLayouts(db);
}

TEST(NewDrawing, PlotStyleNamesHaveNormalAsDefault) {
    KtDbDatabase db;
    expectNormalPlotStyle(db);
}

TEST(NewDrawing, SavesAndReloadsToTheSameGroups) {
    KtDbDatabase db;
    expectRoundTrip(db);
}

} // namespace
