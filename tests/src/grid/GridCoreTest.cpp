// The grid's decisions without a window: what a click and a key do, which rows an edited
// value reaches, and the type-ahead search.

#include "controls/QmGridCtrlCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Column 0 text cells (kind 2), column 1 a combo (3) except on row 2 where it is an edit box,
// column 2 a picker cell (7), column 3 two-state (5). Toggles flip the image 0/1.
struct TestGrid : QmGridCtrlCore {
    TestGrid() : QmGridCtrlCore(4) {
        std::vector<QmGridRow> rows;
        for (const char* name : {"Alpha", "beta", "Gamma", "alps", "Delta"})
            rows.push_back({{name, -1}, {"x", -1}, {"", -1}, {"", 0}});
        setRows(rows);
    }
    int cellKind(int row, int column) const override {
        switch (column) {
        case 0:
            return kQmGridEditBox;
        case 1:
            return row == 2 ? kQmGridEditBox : kQmGridComboList;
        case 2:
            return kQmGridEditWithButton;
        case 3:
            return kQmGridToggle;
        default:
            return 42; // read as not editable
        }
    }
    void toggle(int row, int column) override {
        putCell(row, column, {"", 1 - cell(row, column).image});
    }
};

TEST(GridCore, AClickDecidesByTheCellsKind) {
    TestGrid grid;
    const int width = 80;
    struct Case {
        const char* what;
        int column;
        int x;
        bool ctrlOrShift;
        QmGridAction expected;
    } cases[] = {
        {"edit box", 0, 10, false, QmGridAction::kOpenEditBox},
        {"combo", 1, 10, false, QmGridAction::kOpenCombo},
        {"picker cell, left part", 2, width - kQmGridButtonWidth - 1, false,
         QmGridAction::kOpenEditBox},
        {"picker cell, first pixel of the button", 2, width - kQmGridButtonWidth, false,
         QmGridAction::kButtonPressed},
        {"picker cell, last pixel", 2, width - 1, false, QmGridAction::kButtonPressed},
        {"two-state", 3, 10, false, QmGridAction::kToggled},
        {"Ctrl or Shift only selects", 0, 10, true, QmGridAction::kSelectOnly},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grid.leftPress(1, c.column, c.ctrlOrShift, c.x, width), c.expected) << c.what;
        EXPECT_EQ(grid.focusedRow(), 1) << c.what;
        EXPECT_EQ(grid.focusedColumn(), c.column) << c.what;
    }
    EXPECT_EQ(grid.kind(0, 7), kQmGridNotEditable);
    // F2 on a picker cell has no click point: it always edits the text.
    EXPECT_EQ(grid.key(QmGridKey::kF2, false, 10, width), QmGridAction::kOpenEditBox);
}

TEST(GridCore, AValueGoesToTheSelectedRowsOfTheSameKindOnly) {
    TestGrid grid;
    grid.setSelectedRows({0, 2, 4});
    grid.setCell(0, 1, false, "chosen", 7);
    EXPECT_EQ(grid.cell(0, 1), (QmGridCell{"chosen", 7}));
    EXPECT_EQ(grid.cell(4, 1), (QmGridCell{"chosen", 7}));
    EXPECT_EQ(grid.cell(2, 1).text, "x") << "another kind of cell in that column";
    EXPECT_EQ(grid.cell(1, 1).text, "x") << "not selected";

    // A cell outside the selection takes the value alone; a cancelled edit changes nothing.
    grid.setCell(1, 1, false, "alone", -1);
    EXPECT_EQ(grid.cell(0, 1).text, "chosen");
    grid.setCell(0, 1, true, "cancelled", -1);
    EXPECT_EQ(grid.cell(0, 1).text, "chosen");
}

TEST(GridCore, ATwoStateClickTogglesTheSelectedRowsOfItsKind) {
    TestGrid grid;
    grid.setSelectedRows({1, 3});
    EXPECT_EQ(grid.leftPress(3, 3, false, 5, 40), QmGridAction::kToggled);
    EXPECT_EQ(grid.cell(1, 3).image, 1);
    EXPECT_EQ(grid.cell(3, 3).image, 1);
    EXPECT_EQ(grid.cell(0, 3).image, 0);
}

TEST(GridCore, KeysMoveTheFocusedCell) {
    TestGrid grid;
    grid.setFocusedCell(2, 2);
    struct Case {
        QmGridKey key;
        bool ctrl;
        int row, column;
    } cases[] = {
        {QmGridKey::kHome, true, 0, 2},      {QmGridKey::kEnd, false, 0, 3},
        {QmGridKey::kHome, false, 0, 0},     {QmGridKey::kLeft, false, 0, 0},
        {QmGridKey::kUp, false, 0, 0},       {QmGridKey::kDown, false, 1, 0},
        {QmGridKey::kRight, false, 1, 1},    {QmGridKey::kEnd, true, 4, 1},
        {QmGridKey::kDown, false, 4, 1},     {QmGridKey::kPageUp, false, 1, 1},
        {QmGridKey::kPageDown, false, 4, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grid.key(c.key, c.ctrl, 4, 50), QmGridAction::kMoved);
        EXPECT_EQ(grid.focusedRow(), c.row) << static_cast<int>(c.key);
        EXPECT_EQ(grid.focusedColumn(), c.column) << static_cast<int>(c.key);
    }
}

TEST(GridCore, TypeAheadFindsTheNextMatchAndWraps) {
    TestGrid grid;
    grid.setFocusedCell(1, 0);
    EXPECT_EQ(grid.character("a", 50), QmGridAction::kTypeAhead);
    EXPECT_EQ(grid.focusedRow(), 3) << "alps: the first match from the focused row on";
    EXPECT_EQ(grid.character("L", 50), QmGridAction::kTypeAhead);
    EXPECT_EQ(grid.focusedRow(), 3);
    EXPECT_EQ(grid.character("P", 50), QmGridAction::kTypeAhead);
    EXPECT_EQ(grid.focusedRow(), 3);
    grid.clearTypeAhead();
    grid.setFocusedCell(4, 0);
    grid.character("b", 50);
    EXPECT_EQ(grid.focusedRow(), 1) << "wrapped to the top";
    grid.character("z", 50);
    EXPECT_EQ(grid.focusedRow(), 1) << "no match keeps the row";
    EXPECT_EQ(grid.typeAheadText(), "bz");

    // With type-ahead text a space is typed; without it a space edits the cell.
    EXPECT_EQ(grid.key(QmGridKey::kSpace, false, 4, 50), QmGridAction::kTypeAhead);
    EXPECT_EQ(grid.typeAheadText(), "bz ");
    grid.clearTypeAhead();
    EXPECT_EQ(grid.key(QmGridKey::kSpace, false, 4, 50), QmGridAction::kOpenEditBox);

    // The text holds at most 255 characters.
    for (int i = 0; i < 255; ++i)
        grid.character("\xC3\xA9", 50); // one character in two bytes
    EXPECT_EQ(grid.character("x", 50), QmGridAction::kBeep);

    grid.setTypeToEdit(false);
    grid.clearTypeAhead();
    EXPECT_EQ(grid.character("a", 50), QmGridAction::kNone);
}

} // namespace
