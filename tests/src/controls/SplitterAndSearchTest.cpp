// The small controls of the layer manager's window: the splitter bar between the filter tree
// and the layer list (its limits, what each attachment does when the bar is dropped, a drag
// with the mouse) and the layer search box (its clear mark and cue text).

#include "controls/CSearchEdit.h"
#include "controls/QmSplitterBar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace QmSplitterAttach;

TEST(SplitterGeometry, DragLimitsKeepBothPanesTheirMinimumAndMargin) {
    QmSplitterGeometry g;
    g.paneMinimum = QmSplitterGeometry::kPaneMinimumCreated;
    g.minimumBefore = 10;
    g.minimumAfter = 20;
    // With these minimums the bar may sit from 130 to 600 - 140 - 3 = 457 in a 600 wide parent.
    EXPECT_EQ(g.limits(600), (QmSplitterSpan{130, 600 - 140 - 3}));
    EXPECT_EQ(g.clamp(-1000, 600), 130);
    EXPECT_EQ(g.clamp(5000, 600), 457);
    EXPECT_EQ(g.clamp(300, 600), 300);
    // Too narrow for both panes: the leading pane's minimum wins, nothing runs backwards.
    EXPECT_EQ(g.clamp(0, 200), 130);
    EXPECT_EQ(g.clamp(500, 200), 130);
}

TEST(SplitterGeometry, AttachedWindowsMoveOrResizeByTheirFlags) {
    struct Case {
        int flags;
        QmSplitterSpan expected;
    } cases[] = {
        {kFollowEdge, {110, 300}},                        // after, edge follows: narrower
        {kMoveAfter, {110, 310}},                         // after, moves whole
        {kMoveAfter | kFollowEdge, {110, 300}},           // the edge wins over the move
        {kBefore | kFollowEdge, {100, 310}},              // before, trailing edge follows
        {kBefore | kMoveBefore, {110, 310}},              // before, moves whole
        {kBefore | kMoveBefore | kMoveAfter, {100, 300}}, // the Part moves it only without 8
        {0, {100, 300}},                                  // attached without a rule: stays
        {kBefore, {100, 300}},
    };
    // Every case starts from an attached window spanning 100 to 300, with the bar moved by 10.
    for (const Case& c : cases)
        EXPECT_EQ(QmSplitterGeometry::moved({100, 300}, c.flags, 10), c.expected) << c.flags;
}

// A 600 by 400 window with a left pane from 0 to 200, a 3 wide bar at 200 and a right pane from
// 203 to 600; both panes follow the bar's edge, the left one before it and the right one after it.
struct SplitWindow {
    QWidget parent;
    QWidget* left = new QWidget(&parent);
    QWidget* right = new QWidget(&parent);
    QmSplitterBar* bar = new QmSplitterBar;
    SplitWindow() {
        parent.resize(600, 400);
        bar->create(&parent, 10, 10);
        left->setGeometry(0, 0, 200, 400);
        bar->setGeometry(200, 0, 3, 400);
        right->setGeometry(203, 0, 397, 400);
        bar->attach(left, kBefore | kFollowEdge);
        bar->attach(right, kFollowEdge);
        parent.show();
    }
    // Presses one pixel inside the bar and moves to toX - 200 + 1, so that with the bar at 200 its
    // left edge lands on toX; for example, drag(260) moves to local x 61, a shift of 60.
    void drag(int toX) {
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(1, 50));
        QMouseEvent move(QEvent::MouseMove, QPointF(toX - 200 + 1, 50), QPointF(), Qt::NoButton,
                         Qt::LeftButton, {});
        // The move is sent directly because it has to carry the held left button.
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(toX - 200 + 1, 50));
    }
};

TEST(SplitterBar, ADragMovesTheBarAndResizesBothPanesOnRelease) {
    SplitWindow w;
    EXPECT_EQ(w.bar->objectName(), "59648");
    QSignalSpy moved(w.bar, &QmSplitterBar::moved);
    w.drag(260);
    EXPECT_EQ(w.bar->x(), 260);
    // The left pane now ends at the bar (260), and the right pane starts 3 past it at 263, with
    // its width shrunk to 600 - 263 = 337.
    EXPECT_EQ(w.left->geometry(), QRect(0, 0, 260, 400));
    EXPECT_EQ(w.right->geometry(), QRect(263, 0, 337, 400));
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 60);
    EXPECT_FALSE(w.bar->isDragging());
}

TEST(SplitterBar, ADragFarPastAnEndStopsAtTheLimit) {
    SplitWindow w;
    w.drag(-5000);
    EXPECT_EQ(w.bar->x(), 130);
    EXPECT_EQ(w.left->width(), 130);
    // The local offset assumes the bar is at 200, but from 130 a target this far still clamps,
    // here to 600 - 130 - 3 = 467, which leaves the right pane its 130.
    w.drag(5000);
    EXPECT_EQ(w.bar->x(), 600 - 130 - 3);
    EXPECT_EQ(w.right->width(), 130);
}

// A press and release at the same point neither moves the panes nor emits moved.
TEST(SplitterBar, AReleaseWithoutMovementMovesNothing) {
    SplitWindow w;
    QSignalSpy moved(w.bar, &QmSplitterBar::moved);
    QTest::mousePress(w.bar, Qt::LeftButton, {}, QPoint(1, 50));
    QTest::mouseRelease(w.bar, Qt::LeftButton, {}, QPoint(1, 50));
    EXPECT_EQ(w.bar->x(), 200);
    EXPECT_EQ(w.left->geometry(), QRect(0, 0, 200, 400));
    EXPECT_EQ(moved.count(), 0);
}

TEST(SearchEdit, TheClearMarkSetsNoSearchAndTellsTheOwnerOnlyForASearch) {
    CSearchEdit edit;
    edit.resize(200, 22);
    edit.show();
    QSignalSpy changed(&edit, &CSearchEdit::searchChanged);
    const QPoint glyph = edit.glyphRect().center();
    // With no search ("" or "*") the clear mark leaves the text unchanged and emits nothing.
    for (const char* text : {"", "*"}) {
        edit.setText(text);
        QTest::mouseClick(&edit, Qt::LeftButton, {}, glyph);
        EXPECT_EQ(edit.text(), text);
    }
    EXPECT_EQ(changed.count(), 0);

    edit.setText("A*");
    QTest::mouseClick(&edit, Qt::LeftButton, {}, glyph);
    // With a real search the mark resets the text to "*" and emits searchChanged once with that
    // text.
    EXPECT_EQ(edit.text(), "*");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "*");
    // A click in the text area is an ordinary click.
    edit.setText("A*");
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(edit.text(), "A*");
}

TEST(SearchEdit, TheCueShowsWhileEmptyAndLeavingANoSearchFieldEmptiesIt) {
    QWidget window;
    auto* edit = new CSearchEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    // The cue is a disabled label shown over the empty field.
    ASSERT_NE(edit->cueWindow(), nullptr);
    EXPECT_EQ(edit->cueWindow()->objectName(), "1002");
    EXPECT_EQ(edit->cueWindow()->text(), "Search for layer");
    EXPECT_FALSE(edit->cueWindow()->isEnabled());
    EXPECT_TRUE(edit->cueWindow()->isVisible());

    edit->setFocus();
    QTest::keyClicks(edit, "W");
    EXPECT_FALSE(edit->cueWindow()->isVisible());
    edit->setText("*");
    // The same focus-out event is sent twice: "*" counts as no search and is emptied, while "W*"
    // is kept.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(edit->text(), "");
    EXPECT_TRUE(edit->cueWindow()->isVisible());
    // A real search stays when the field is left.
    edit->setText("W*");
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(edit->text(), "W*");
}

TEST(SearchEdit, AStyleEntrySetsTheCueFontUnlessItNamesTheSystemFont) {
    CSearchEdit edit;
    edit.setText("");
    KtUiStyle look;
    look.italic = true;
    look.fontHeight = 17;
    look.fontFamily = "SystemFont";
    look.textColor = Qt::red;
    edit.setLook(look);
    ASSERT_NE(edit.cueWindow(), nullptr);
    const QFont f = edit.cueWindow()->font();
    EXPECT_TRUE(f.italic());
    EXPECT_EQ(f.pixelSize(), 17);
    // The family name "SystemFont" is not applied; the cue keeps the application's QMenu font
    // family, while italic and the pixel height still apply.
    EXPECT_EQ(f.family(), QApplication::font("QMenu").family());
    // The colour goes to the disabled WindowText role because the cue label is disabled.
    EXPECT_EQ(edit.cueWindow()->palette().color(QPalette::Disabled, QPalette::WindowText),
              QColor(Qt::red));
}

} // namespace
