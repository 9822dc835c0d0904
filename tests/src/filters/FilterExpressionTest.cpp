// The filter expression written from the definition grid's rows and read back into them.

#include "KtCmColor.h"
#include "QmResourceIds.h"
#include "filters/QmFilterExpression.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Every expression in these tests is built from these settings. They choose model space or a
// layout, millimetre or inch lineweight text, the localized colour names that let "Magenta" be
// written as "6", and "Default" as the text of the default lineweight.
QmFilterExpressionSettings settings(bool modelSpace = true, bool millimetres = true) {
    QmFilterExpressionSettings s;
    s.modelSpace = modelSpace;
    s.millimetres = millimetres;
    s.colorNames = ktcmGetLocalizedColorNames();
    s.defaultLineweight = "Default";
    return s;
}

// A grid row of the given cells (column, cell); the rest empty.
QmGridRow row(std::vector<std::pair<int, QmGridCell>> cells, int columns = kQmFilterColumnsModel) {
    QmGridRow r(static_cast<std::size_t>(columns));
    for (auto& [column, cell] : cells)
        r[static_cast<std::size_t>(column)] = cell;
    return r;
}

// An all-empty row of the grid's width. It has the shape of the trailing input row that gridRows
// appends and that write leaves out.
QmGridRow inputRow(int columns = kQmFilterColumnsModel) {
    return QmGridRow(static_cast<std::size_t>(columns));
}

// write drops the last row as the input row, and it drops rows whose cells all mean any value.
// Within a row it joins terms by AND in key order, so FROZEN comes before NAME, and it joins rows
// by OR. Lineweights are written in millimetres: "0.010\"" is 0.254 mm and is written as "0.25". A
// colour that is not three numbers, such as "1,2", is kept as typed.
TEST(FilterExpressionWrite, GridRowsBecomeTheExpression) {
    // "*" matches every name, so a row holding only this cell gives neither a term nor a row.
    const QmGridCell any{"*", -1};
    // Each case pairs the grid rows, with the input row last, and the exact text write must
    // return.
    struct Case {
        const char* what;
        std::vector<QmGridRow> rows;
        std::string expected;
    } cases[] = {
        {"only the input row", {inputRow()}, ""},
        {"no rows at all", {}, ""},
        {"rows of any value around a real one",
         {row({{kQmFilterColName, any}}), row({{kQmFilterColName, {"A*", -1}}}), inputRow(),
          inputRow()},
         "NAME==\"A*\""},
        {"two terms in key order, two rows",
         {row({{kQmFilterColName, {"A*", -1}}, {kQmFilterColFreeze, {"", QmRes::kImgFrozen}}}),
          row({{kQmFilterColLock, {"", QmRes::kImgUnlocked}}}), inputRow()},
         "FROZEN==\"TRUE\" AND NAME==\"A*\" OR LOCKED==\"FALSE\""},
        {"an image that is not the key's means any value",
         {row({{kQmFilterColOn, {"", QmRes::kImgFrozen}}}), inputRow()},
         ""},
        {"colour names become numbers, other colours stay",
         {row({{kQmFilterColColor, {"Magenta", kQmFilterImageColor}}}),
          row({{kQmFilterColColor, {"BOOK$Deep Blue", kQmFilterImageColor}}}), inputRow()},
         "COLOR==\"6\" OR COLOR==\"BOOK$Deep Blue\""},
        {"a bare true colour is written as filters compare it",
         {row({{kQmFilterColColor, {"0,128,255", kQmFilterImageColor}}}),
          row({{kQmFilterColColor, {"RGB:1,2,3", kQmFilterImageColor}}}),
          row({{kQmFilterColColor, {"1,2", kQmFilterImageColor}}}), inputRow()},
         "COLOR==\"RGB:0,128,255\" OR COLOR==\"RGB:1,2,3\" OR COLOR==\"1,2\""},
        {"the default lineweight and millimetres",
         {row({{kQmFilterColLineweight, {"Default", kQmFilterImageLineweight}}}),
          row({{kQmFilterColLineweight, {"0.35 mm", kQmFilterImageLineweight}}}), inputRow()},
         "LINEWEIGHT==\"-0.03\" OR LINEWEIGHT==\"0.35\""},
        {"an inch cell is written in millimetres",
         {row({{kQmFilterColLineweight, {"0.010\"", kQmFilterImageLineweight}}}), inputRow()},
         "LINEWEIGHT==\"0.25\""},
        {"a lineweight without a suffix stays as typed",
         {row({{kQmFilterColLineweight, {"ByBlock", kQmFilterImageLineweight}}}), inputRow()},
         "LINEWEIGHT==\"ByBlock\""},
        {"the last row is never written",
         {row({{kQmFilterColName, {"A", -1}}}), row({{kQmFilterColName, {"B", -1}}})},
         "NAME==\"A\""},
    };
    // write merges terms that were read earlier into what it writes, as the viewport test shows. A
    // fresh expression per case keeps one case's state out of the next.
    for (const Case& c : cases) {
        QmFilterExpression expression(settings());
        EXPECT_EQ(expression.write(c.rows), c.expected) << c.what;
    }
}

// read splits the text at OR into rows and at AND into terms, with no regard for quotes. "A OR B"
// therefore ends the first row at NAME=="A and leaves B" for the second row. There B" has no ==
// and is ignored, COLOR=="1 gives 1, and 2" is ignored too. Text of only spaces gives no rows, but
// "OR junk" still gives an empty row.
TEST(FilterExpressionRead, TheExpressionBecomesRowMaps) {
    using Rows = std::vector<QmFilterRowMap>;
    // Each expected row map goes from a term's key to its value without quotes or surrounding
    // spaces.
    struct Case {
        const char* what;
        const char* text;
        Rows expected;
    } cases[] = {
        {"empty", "   ", {}},
        {"two rows, terms in any order",
         "  NAME==\"A*\" AND FROZEN==\"TRUE\" OR LOCKED==\"FALSE\"  ",
         {{{"NAME", "A*"}, {"FROZEN", "TRUE"}}, {{"LOCKED", "FALSE"}}}},
        {"quotes do not protect a separator in a value",
         "NAME==\"A OR B\" AND COLOR==\"1 AND 2\"",
         {{{"NAME", "A"}}, {{"COLOR", "1"}}}},
        {"a row without readable terms is still a row",
         "NAME==\"X\" OR junk",
         {{{"NAME", "X"}}, {}}},
        {"terms without == or with it at the start are ignored",
         "NAME AND ==\"X\" AND OFF==\"TRUE\"",
         {{{"OFF", "TRUE"}}}},
        {"a later term of the same key wins", "NAME==\"A\" AND NAME==\"B\"", {{{"NAME", "B"}}}},
        {"values are trimmed inside their quotes", "NAME==\" A \"", {{{"NAME", "A"}}}},
    };
    // A fresh expression per case, so rowMaps holds only what this read produced.
    for (const Case& c : cases) {
        QmFilterExpression expression(settings());
        expression.read(c.text);
        EXPECT_EQ(expression.rowMaps(), c.expected) << c.what;
    }
}

// Four terms in two rows give three grid rows: the two read rows and then the empty input row.
// LOCKED=="false" in lower case still shows kImgUnlocked, while OFF=="maybe" is neither TRUE nor
// FALSE and shows no image.
TEST(FilterExpressionRead, RowMapsBecomeGridRowsWithTheInputRowLast) {
    QmFilterExpression expression(settings());
    expression.read("NAME==\"A*\" AND FROZEN==\"TRUE\" OR LOCKED==\"false\" AND OFF==\"maybe\"");
    const auto rows = expression.gridRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][kQmFilterColName], (QmGridCell{"A*", -1}));
    EXPECT_EQ(rows[0][kQmFilterColFreeze].image, QmRes::kImgFrozen);
    EXPECT_EQ(rows[1][kQmFilterColLock].image, QmRes::kImgUnlocked);
    EXPECT_EQ(rows[1][kQmFilterColOn].image, -1) << "neither TRUE nor FALSE shows no image";
    EXPECT_EQ(rows[2], inputRow());
}

TEST(FilterExpressionRead, ColoursAndLineweightsShowAsTheGridShowsThem) {
    struct Case {
        const char* term;
        bool millimetres;
        int column;
        QmGridCell expected;
    } cases[] = {
        {"COLOR==\"6\"", true, kQmFilterColColor, {"magenta", kQmFilterImageColor}},
        {"COLOR==\"12\"", true, kQmFilterColColor, {"12", kQmFilterImageColor}},
        {"COLOR==\"RAL$Red\"", true, kQmFilterColColor, {"RAL$Red", kQmFilterImageColor}},
        {"LINEWEIGHT==\"-0.03\"",
         true,
         kQmFilterColLineweight,
         {"Default", kQmFilterImageLineweight}},
        {"LINEWEIGHT==\"0.25\"",
         true,
         kQmFilterColLineweight,
         {"0.25 mm", kQmFilterImageLineweight}},
        {"LINEWEIGHT==\"0.25\"",
         false,
         kQmFilterColLineweight,
         {"0.010\"", kQmFilterImageLineweight}},
        {"LINEWEIGHT==\"ByBlock\"",
         true,
         kQmFilterColLineweight,
         {"ByBlock", kQmFilterImageLineweight}},
        {"PLOTSTYLENAME==\"Style 1\"", true, kQmFilterColPlotStyle, {"Style 1", -1}},
    };
    // Only the unit flag varies between cases, and each case reads in model space.
    for (const Case& c : cases) {
        QmFilterExpression expression(settings(true, c.millimetres));
        expression.read(c.term);
        EXPECT_EQ(expression.gridRows().at(0).at(static_cast<std::size_t>(c.column)), c.expected)
            << c.term;
    }
}

// The text is already in write's own form, with keys in order within each row. Reading it and
// writing the grid rows back must therefore return it unchanged. In the inch pass, 0.25 goes
// through "0.010\"" and comes back as 0.25.
TEST(FilterExpressionRoundTrip, WhatIsReadIsWrittenAgain) {
    for (bool millimetres : {true, false}) {
        QmFilterExpression expression(settings(true, millimetres));
        const std::string text = "COLOR==\"3\" AND LINEWEIGHT==\"0.25\" AND NAME==\"W*\" OR "
                                 "LINEWEIGHT==\"-0.03\" AND USED==\"FALSE\"";
        expression.read(text);
        EXPECT_EQ(expression.write(expression.gridRows()), text) << millimetres;
    }
}

TEST(FilterExpressionViewport, VpfrozenExistsOnlyInALayout) {
    const std::string text = "NAME==\"A\" AND VPFROZEN==\"TRUE\"";

    // settings(false) selects a layout, whose rows have kQmFilterColumnsLayout cells, including
    // the viewport freeze column.
    QmFilterExpression layout(settings(false));
    layout.read(text);
    auto rows = layout.gridRows();
    ASSERT_EQ(rows[0].size(), std::size_t(kQmFilterColumnsLayout));
    EXPECT_EQ(rows[0][kQmFilterColVpFreeze].image, QmRes::kImgVpFrozen);
    // Changing only the cell's image to thawed turns the written value from TRUE to FALSE.
    rows[0][kQmFilterColVpFreeze].image = QmRes::kImgVpThawed;
    EXPECT_EQ(layout.write(rows), "NAME==\"A\" AND VPFROZEN==\"FALSE\"");

    // In model space the grid has no such column; the term read with the row is neither
    // shown nor changed, and a fresh row gets none.
    QmFilterExpression model(settings(true));
    model.read(text);
    rows = model.gridRows();
    ASSERT_EQ(rows[0].size(), std::size_t(kQmFilterColumnsModel));
    // Inserting at end() - 1 keeps the input row last, since write never writes the last row.
    rows.insert(rows.end() - 1, row({{kQmFilterColName, {"B", -1}}}));
    EXPECT_EQ(model.write(rows), "NAME==\"A\" AND VPFROZEN==\"TRUE\" OR NAME==\"B\"");
}

// The read gives two row maps, A and B. duplicateRow(0) appends the copy after them, at index 2,
// so there are four grid rows with the input row. Deleting index 1 removes B, and two deletes at 0
// remove A and its copy. A further delete fails because no map is left, and only the input row
// remains.
TEST(FilterExpressionRows, DuplicateAndDeleteWorkOnTheMaps) {
    QmFilterExpression expression(settings());
    expression.read("NAME==\"A\" AND OFF==\"TRUE\" OR NAME==\"B\"");
    ASSERT_TRUE(expression.duplicateRow(0));
    EXPECT_EQ(expression.gridRows().size(), 4u);
    EXPECT_EQ(expression.rowMaps()[2], expression.rowMaps()[0]);
    ASSERT_TRUE(expression.deleteRow(1));
    ASSERT_TRUE(expression.deleteRow(0));
    ASSERT_TRUE(expression.deleteRow(0));
    EXPECT_FALSE(expression.deleteRow(0));
    EXPECT_EQ(expression.gridRows().size(), 1u);
    EXPECT_EQ(expression.write(expression.gridRows()), "");
}

// The dialog's value is the lineweight in hundredths of a millimetre: "0.35 mm" gives 35. The inch
// text "0.014\"" is 0.3556 mm and gives 36. "Default" and unreadable text such as "x mm" both give
// -3. Going the other way, -3, -2 and -1 become Default, ByBlock and ByLayer.
TEST(FilterExpressionLineweight, TheDialogsValueAndTheCellText) {
    QmFilterExpression mm(settings(true, true));
    QmFilterExpression inch(settings(true, false));
    EXPECT_EQ(mm.lineweightDialogValue("0.35 mm"), 35);
    EXPECT_EQ(mm.lineweightDialogValue("Default"), -3);
    EXPECT_EQ(mm.lineweightDialogValue("x mm"), -3);
    EXPECT_EQ(inch.lineweightDialogValue("0.014\""), 36);
    EXPECT_EQ(mm.lineweightCellTextFromDialog(35), "0.35 mm");
    EXPECT_EQ(inch.lineweightCellTextFromDialog(25), "0.010\"");
    EXPECT_EQ(mm.lineweightCellTextFromDialog(-3), "Default");
    EXPECT_EQ(mm.lineweightCellTextFromDialog(-2), "ByBlock");
    EXPECT_EQ(mm.lineweightCellTextFromDialog(-1), "ByLayer");
}

} // namespace
