// The grid as a widget where the widget itself matters: the picker button area, a combo
// choice spread over the selection, Escape, type-ahead with its tooltip and timer, and the
// model's signals.

#include "controls/QmGridCtrlBase.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Column 0 a combo (kind 3) except on row 1 where it cannot be edited, column 1 an edit
// box with a picker button (7), column 2 an edit box (2).
struct ThreeColumns : QmGridCtrlCore {
    // Each of the four rows carries its name in both text columns, so row 0 reads "Walls" in
    // column 2 before any edit and type-ahead has names to match. Column 0 starts empty with image
    // -1.
    ThreeColumns() : QmGridCtrlCore(3) {
        std::vector<QmGridRow> rows;
        for (const char* name : {"Walls", "Doors", "Windows", "Stairs"})
            rows.push_back({{"", -1}, {name, -1}, {name, -1}});
        setRows(rows);
    }
    // Row 1 of column 0 is the one cell that cannot be edited. The combo test relies on it to show
    // that a choice skips a selected row whose cell is of another kind.
    int cellKind(int row, int column) const override {
        if (column == 0)
            return row == 1 ? kQmGridNotEditable : kQmGridComboList;
        return column == 1 ? kQmGridEditWithButton : kQmGridEditBox;
    }
    // Every cell gets the same three entries, with texts and images paired by position: entry 1 is
    // "yes" with image 1, which is what the combo test expects to land in the cells.
    QmGridComboEntries comboEntries(int, int) const override {
        return {{"any", "yes", "no"}, {-1, 1, 2}};
    }
};

// At 400 by 200 pixels with three 100-pixel columns, every cell's rectangle is on screen, so
// clicks and visualRect land on real cells.
struct TestGridView : QmGridCtrlBase {
    TestGridView() : QmGridCtrlBase(std::make_unique<ThreeColumns>()) {
        resize(400, 200);
        for (int c = 0; c < 3; ++c)
            setColumnWidth(c, 100);
    }
    // Records each picker-button press instead of opening a picker, so a test can count presses
    // and see which cell they came from.
    void buttonPressed(int row, int column) override { pressed.push_back({row, column}); }
    std::vector<std::pair<int, int>> pressed;
};

struct GridWidget : ::testing::Test {
    // The view is shown, activated and focused so that keys and clicks reach it. processEvents
    // lets the show and activation settle before the test starts.
    void SetUp() override {
        view.show();
        view.activateWindow();
        view.setFocus();
        QApplication::processEvents();
    }
    // Gives the cell's centre, or, when xFromRight is 0 or more, a point that many pixels left of
    // the cell's right edge at mid-height. For a cell whose right() is 199, xFromRight 6 gives
    // x=193.
    QPoint at(int row, int column, int xFromRight = -1) {
        const QRect r = view.visualRect(view.model()->index(row, column));
        return xFromRight < 0 ? r.center() : QPoint(r.right() - xFromRight, r.center().y());
    }
    // Clicks on the viewport, where the cells are drawn. processEvents then runs whatever the
    // click queued, such as opening an editor.
    void click(int row, int column, int xFromRight = -1) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          at(row, column, xFromRight));
        QApplication::processEvents();
    }
    QmGridCtrlCore& core() { return view.core(); }
    TestGridView view;
};

// The tester checks each signal the model sends while a row is appended, a cell changes and all
// rows are replaced by none. Fatal mode stops the test at the first broken rule.
TEST_F(GridWidget, TheModelKeepsItsContract) {
    QAbstractItemModelTester tester(view.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    core().appendRow({{"", -1}, {"New", -1}, {"", -1}});
    core().putCell(0, 2, {"Changed", -1});
    core().setRows({});
    EXPECT_EQ(view.model()->rowCount(), 0);
}

TEST_F(GridWidget, ThePickerButtonAreaNeverOpensTheEditBox) {
    // Offsets 0, 6 and kQmGridButtonWidth - 1 from the right edge all fall inside the button's
    // square, so each click counts as a press and no edit box opens.
    for (int x : {0, 6, kQmGridButtonWidth - 1}) {
        click(2, 1, x);
        EXPECT_EQ(view.openEditor(), nullptr) << x;
    }
    EXPECT_EQ(view.pressed.size(), 3u);
    // kQmGridButtonWidth + 10 pixels from the right edge lies left of the button, so this click
    // opens the edit box and adds no press.
    click(2, 1, kQmGridButtonWidth + 10);
    ASSERT_NE(view.openEditor(), nullptr);
    EXPECT_EQ(view.openEditor()->objectName(), QmGridCtrlBase::kEditBoxName);
    EXPECT_EQ(view.pressed.size(), 3u);
    // The edit box leaves the button's square free.
    EXPECT_LT(view.openEditor()->geometry().right(),
              view.visualRect(view.model()->index(2, 1)).right() - 10);
}

TEST_F(GridWidget, AComboChoiceGoesToTheSelectedRowsOfTheSameKindOnly) {
    // Rows 0, 1 and 2 are selected. Row 1's cell in column 0 is not editable, so it must keep its
    // empty value.
    view.selectRows({0, 1, 2});
    core().setFocusedCell(2, 0);
    // F2 opens the focused cell's editor. For a combo cell this is a QComboBox filled from
    // comboEntries.
    QTest::keyClick(&view, Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(view.openEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);
    combo->setCurrentIndex(1);
    // Setting the index alone writes nothing. The activated signal, which a user's choice emits,
    // is what spreads the value and closes the combo.
    emit combo->activated(1);
    QApplication::processEvents();
    EXPECT_EQ(view.openEditor(), nullptr);
    EXPECT_EQ(core().cell(2, 0), (QmGridCell{"yes", 1}));
    EXPECT_EQ(core().cell(0, 0), (QmGridCell{"yes", 1}));
    EXPECT_EQ(core().cell(1, 0), (QmGridCell{"", -1})) << "a cell of another kind";
    EXPECT_EQ(core().cell(3, 0), (QmGridCell{"", -1})) << "not selected";
}

// Escape must drop the typed text and leave "Walls" in the cell. Return through the same kind of
// edit box then writes "Typed".
TEST_F(GridWidget, EscapeLeavesTheCellAndEnterWritesIt) {
    click(0, 2);
    auto* edit = qobject_cast<QLineEdit*>(view.openEditor());
    ASSERT_NE(edit, nullptr);
    edit->setText("Typed");
    QTest::keyClick(edit, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(view.openEditor(), nullptr);
    EXPECT_EQ(core().cell(0, 2).text, "Walls");

    click(0, 2);
    edit = qobject_cast<QLineEdit*>(view.openEditor());
    ASSERT_NE(edit, nullptr);
    edit->setText("Typed");
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(core().cell(0, 2).text, "Typed");
}

TEST_F(GridWidget, TypeAheadWrapsShowsItsTextAndForgetsItAfterTheTimeout) {
    // Focus starts on row 2 (Windows). No later row starts with d, so the search wraps and stops
    // on row 1 (Doors).
    core().setFocusedCell(2, 2);
    QTest::keyClicks(&view, "d");
    EXPECT_EQ(core().focusedRow(), 1) << "Doors, found from the top";
    EXPECT_EQ(view.currentIndex().row(), 1);
    // The tip is the typed text followed by an underscore, and the timer starts with the default
    // timeout.
    EXPECT_EQ(view.typeAheadTip(), "d_");
    EXPECT_TRUE(view.typeAheadTimer().isActive());
    EXPECT_EQ(view.typeAheadTimer().interval(), kQmGridTypeAheadTimeoutMs);
    // The tip keeps the case as typed, and Doors still matches "dO".
    QTest::keyClicks(&view, "O");
    EXPECT_EQ(view.typeAheadTip(), "dO_");
    // The timer running out empties the text.
    view.typeAheadTimer().setInterval(1);
    view.typeAheadTimer().start();
    QTest::qWait(30);
    EXPECT_EQ(core().typeAheadText(), "");
    EXPECT_EQ(view.typeAheadTip(), "");
}

TEST_F(GridWidget, HomeAndEndMoveTheFocusedCell) {
    // Starting from row 2, column 1: Ctrl+Home keeps the column and goes to row 0, End goes to the
    // last column, and Down moves one row and selects that row alone.
    core().setFocusedCell(2, 1);
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(std::make_pair(core().focusedRow(), core().focusedColumn()), std::make_pair(0, 1));
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(std::make_pair(core().focusedRow(), core().focusedColumn()), std::make_pair(0, 2));
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_EQ(view.core().selectedRows(), std::vector<int>{1});
}

} // namespace
