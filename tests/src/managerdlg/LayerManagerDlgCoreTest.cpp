// The window's decisions without a window: the keyboard table, the column sets kept per
// user (stored, read back, and the defaults when a value is missing or damaged), the window
// rectangle and where the modal window opens.

#include "BriskoSettings.h"
#include "QmResourceIds.h"
#include "TempSettingsHome.h"
#include "managerdlg/QmLayerPropManagerDlgCore.h"

#include <QtCore/qnamespace.h>

#include <gtest/gtest.h>

namespace {

using A = QmManagerKeyAction;
using F = QmManagerFocus;

// One row of the key table. The what text is printed with any failed expectation.
struct KeyCase {
    const char* what;
    QmManagerKeyState state;
    QmManagerKeyResult expected;
};

// Builds a key press with no modifiers, with focus defaulting to kOther.
QmManagerKeyState key(int k, F focus = F::kOther) {
    QmManagerKeyState s;
    s.key = k;
    s.focus = focus;
    return s;
}
// Builds an Alt chord pressed while the layer list has focus.
QmManagerKeyState alt(int k) {
    QmManagerKeyState s = key(k, F::kList);
    s.alt = true;
    return s;
}
// Changes a copy of the state and returns it, so table rows can set extra flags inline.
template <class Fn> QmManagerKeyState with(QmManagerKeyState s, Fn&& change) {
    change(s);
    return s;
}

TEST(LayerManagerKeys, EachKeyOfTheTableDoesWhatTheFocusAndTheEditsSay) {
    // An empty expected result {} means the table takes no action and leaves the key to the
    // window's usual handling, as the Escape row shows.
    const KeyCase cases[] = {
        {"Alt+C", alt(Qt::Key_C), {A::kCommand, QmManagerId::kSetCurrent}},
        {"Alt+D", alt(Qt::Key_D), {A::kCommand, QmManagerId::kDeleteLayers}},
        {"Alt+G", alt(Qt::Key_G), {A::kCommand, QmManagerId::kNewGroupFilter}},
        {"Alt+N", alt(Qt::Key_N), {A::kCommand, QmManagerId::kNewLayer}},
        {"Alt+P", alt(Qt::Key_P), {A::kCommand, QmManagerId::kNewPropertyFilter}},
        {"Alt+S", alt(Qt::Key_S), {A::kCommand, QmManagerId::kLayerStateManager}},
        {"Alt+X is no shortcut", alt(Qt::Key_X), {}},
        {"Ctrl+Alt+N is no shortcut", with(alt(Qt::Key_N), [](auto& s) { s.ctrl = true; }), {}},
        {"Enter in the list", key(Qt::Key_Return, F::kList), {A::kCommand, QmManagerId::kNewLayer}},
        {"keypad Enter in the list",
         key(Qt::Key_Enter, F::kList),
         {A::kCommand, QmManagerId::kNewLayer}},
        {"Enter while a list cell is edited",
         with(key(Qt::Key_Return, F::kList), [](auto& s) { s.listEditing = true; }),
         {}},
        {"Enter in the tree", key(Qt::Key_Return, F::kTree), {}},
        {"Enter ending a tree label edit",
         with(key(Qt::Key_Return, F::kTree), [](auto& s) { s.treeLabelEditing = true; }),
         {A::kEndTreeEditKeep, 0}},
        {"Delete in the list",
         key(Qt::Key_Delete, F::kList),
         {A::kCommand, QmManagerId::kDeleteLayers}},
        {"Delete in the tree",
         key(Qt::Key_Delete, F::kTree),
         {A::kCommand, QmManagerId::kDeleteFilter}},
        {"Delete in the search box", key(Qt::Key_Delete, F::kOther), {}},
        {"Delete while a tree label is edited",
         with(key(Qt::Key_Delete, F::kTree), [](auto& s) { s.treeLabelEditing = true; }),
         {}},
        {"F2 on one layer",
         with(key(Qt::Key_F2, F::kList), [](auto& s) { s.selectedLayers = 1; }),
         {A::kRenameLayer, 0}},
        {"F2 on two layers",
         with(key(Qt::Key_F2, F::kList), [](auto& s) { s.selectedLayers = 2; }),
         {}},
        {"F2 in the tree", key(Qt::Key_F2, F::kTree), {A::kCommand, QmManagerId::kRenameFilter}},
        {"Escape ending a tree label edit",
         with(key(Qt::Key_Escape, F::kTree), [](auto& s) { s.treeLabelEditing = true; }),
         {A::kEndTreeEditDiscard, 0}},
        {"Escape in the palette",
         with(key(Qt::Key_Escape, F::kList), [](auto& s) { s.palette = true; }),
         {A::kSwallow, 0}},
        {"Escape in the modal window cancels it as usual", key(Qt::Key_Escape, F::kList), {}},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(qmManagerKeyAction(c.state), c.expected) << c.what;
}

// Delete in the list asks for the busy check only when the palette flag is set. The same key in
// the modal window, or with tree focus in the palette, does not.
TEST(LayerManagerKeys, OnlyThePalettesListKeysRunTheBusyCheck) {
    QmManagerKeyState s = key(Qt::Key_Delete, F::kList);
    EXPECT_FALSE(qmManagerKeyNeedsBusyCheck(qmManagerKeyAction(s), s));
    s.palette = true;
    EXPECT_TRUE(qmManagerKeyNeedsBusyCheck(qmManagerKeyAction(s), s));
    s.focus = F::kTree;
    EXPECT_FALSE(qmManagerKeyNeedsBusyCheck(qmManagerKeyAction(s), s));
}

// ---- Column sets -----------------------------------------------------------------------

std::vector<int> titlesInDisplayOrder(const QmManagerColumnSet& set) {
    std::vector<int> titles;
    for (const int id : set.displayOrder())
        titles.push_back(set.find(id)->titleId);
    return titles;
}

TEST(LayerManagerColumnSets, DefaultsShowTheDescriptionAfterTheViewportFreezeInALayout) {
    // The argument picks between the global set (false) and the 12-column set extended for
    // viewports (true).
    const QmManagerColumnSet global = qmDefaultManagerColumnSet(false);
    const QmManagerColumnSet viewport = qmDefaultManagerColumnSet(true);
    ASSERT_EQ(global.columns.size(), 12u);
    ASSERT_EQ(viewport.columns.size(), 13u);
    EXPECT_EQ(titlesInDisplayOrder(global).back(), QmRes::kColDescription);
    const std::vector<int> layout = titlesInDisplayOrder(viewport);
    // In the 13-column set, viewport freeze and description take the last two places, in that
    // order.
    EXPECT_EQ(layout[11], QmRes::kColVpFreeze);
    EXPECT_EQ(layout[12], QmRes::kColDescription);
    // The two sets differ in the linetype column's width only (besides the extra column).
    EXPECT_EQ(global.columns[6].width, 125);
    EXPECT_EQ(viewport.columns[6].width, 80);
    EXPECT_EQ(global.columns[0].width, 35);
}

struct LayerManagerColumnStore : ::testing::Test {
    TempSettingsHome home;
    // Root of the per-user settings. qmManagerColumnSetKey derives a separate subkey from it for
    // each palette and viewport combination.
    const std::string key = "Software\\Brisko\\R1\\Profiles\\Test\\UserInterfaceSettings";

    // Returns (none) when either the key or the value is missing, so absence is distinguishable
    // from an empty string.
    std::string valueAt(bool palette, bool viewport, const char* name) {
        BriskoRegKey k;
        std::string text;
        if (k.open(qmManagerColumnSetKey(key, palette, viewport)) != Morv::eOk ||
            k.getString(name, text) != Morv::eOk)
            return "(none)";
        return text;
    }
};

TEST_F(LayerManagerColumnStore, BothSetsAreStoredPerModeAndReadBack) {
    QmManagerColumnSet global = qmDefaultManagerColumnSet(false);
    QmManagerColumnSet viewport = qmDefaultManagerColumnSet(true);
    // One width per set is changed and two columns swap places, so both width values and index
    // values can be checked after saving.
    global.columns[1].width = 210;
    std::swap(global.columns[2].index, global.columns[3].index);
    viewport.columns[12].width = 44;
    ASSERT_TRUE(qmSaveManagerColumnSets(key, false, global, viewport));

    EXPECT_EQ(valueAt(false, false, "NameWidth"), "210");
    // OnIndex now holds 3, the index it received in the swap.
    EXPECT_EQ(valueAt(false, false, "OnIndex"), "3");
    EXPECT_EQ(valueAt(false, true, "VpFreezeWidth"), "44");
    // The global set has no viewport freeze column, so no value is written for it there.
    EXPECT_EQ(valueAt(false, false, "VpFreezeWidth"), "(none)");
    // The palette keeps its own sets.
    EXPECT_EQ(valueAt(true, false, "NameWidth"), "(none)");

    const QmManagerColumnSet read = qmLoadManagerColumnSet(key, false, false);
    EXPECT_TRUE(read.stored);
    EXPECT_EQ(read.find(1)->width, 210);
    // displayOrder lists column ids by place, so places 2 and 3 now hold ids 3 and 2.
    EXPECT_EQ(read.displayOrder()[2], 3);
    EXPECT_EQ(read.displayOrder()[3], 2);
    EXPECT_EQ(qmLoadManagerColumnSet(key, false, true).columns[12].width, 44);
    EXPECT_FALSE(qmLoadManagerColumnSet(key, true, false).stored);
}

// Each case saves a set whose column 1 is 300 wide, damages one value, and expects the load to
// drop the whole set: stored false, width back to the default 70, and the default order.
TEST_F(LayerManagerColumnStore, OneMissingOrDamagedValueGivesTheWholeSetItsDefaults) {
    const struct {
        const char* what;
        const char* value;
        const char* text; // null: the value is removed
    } cases[] = {
        {"LockIndex removed", "LockIndex", nullptr},
        {"a width that is no number", "ColorWidth", "wide"},
        {"a negative width", "NameWidth", "-5"},
        {"two columns on one place", "OnIndex", "1"},
        {"a place beyond the set", "DescrIndex", "40"},
    };
    for (const auto& c : cases) {
        QmManagerColumnSet global = qmDefaultManagerColumnSet(false);
        global.columns[1].width = 300;
        ASSERT_TRUE(qmSaveManagerColumnSets(key, false, global, qmDefaultManagerColumnSet(true)));
        BriskoRegKey k;
        ASSERT_EQ(k.open(qmManagerColumnSetKey(key, false, false), BriskoRegKey::kWrite),
                  Morv::eOk);
        if (c.text)
            ASSERT_EQ(k.setString(c.value, c.text), Morv::eOk);
        else
            ASSERT_EQ(k.deleteValue(c.value), Morv::eOk);
        const QmManagerColumnSet read = qmLoadManagerColumnSet(key, false, false);
        EXPECT_FALSE(read.stored) << c.what;
        EXPECT_EQ(read.find(1)->width, 70) << c.what;
        EXPECT_EQ(read.displayOrder(), qmDefaultManagerColumnSet(false).displayOrder()) << c.what;
    }
}

// ---- Window rectangle ------------------------------------------------------------------

TEST(LayerManagerWindowRect, TheStoredTextIsReadAsFourNumbers) {
    const struct {
        const char* text;
        std::optional<QmRect> rect;
    } cases[] = {
        {"100 100 800 600", QmRect{100, 100, 800, 600}},
        {"-1200 40 640 480", QmRect{-1200, 40, 640, 480}},
        {"10x 20 300y 200", QmRect{10, 20, 300, 200}}, // conversion stops at a non-digit
        {"", std::nullopt},
        {"100 100", std::nullopt},         // no size
        {"100 100 0 600", std::nullopt},   // a window of no width
        {"abc def ghi jkl", std::nullopt}, // all zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(qmParseWindowRect(c.text), c.rect) << c.text;
    EXPECT_EQ(qmFormatWindowRect({100, 100, 800, 600}), "100 100 800 600");
    // The round trip keeps a negative x.
    EXPECT_EQ(qmParseWindowRect(qmFormatWindowRect({-3, 7, 90, 80})), (QmRect{-3, 7, 90, 80}));
}

TEST(LayerManagerWindowRect, TheModalWindowOpensWhereItWasWhenAMonitorHoldsThatCorner) {
    // The monitors sit side by side, with the second covering x from 1920 to 3200.
    const std::vector<QmRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const QmRect parent{0, 0, 1600, 900};
    // The stored corner 100,100 lies on the first monitor, so the stored rectangle is kept whole,
    // including its size, rather than the given 700 by 500.
    EXPECT_EQ(qmPlaceManagerWindow(QmRect{100, 100, 800, 600}, monitors, parent, 700, 500),
              (QmRect{100, 100, 800, 600}));
    EXPECT_EQ(qmPlaceManagerWindow(QmRect{2000, 50, 800, 600}, monitors, parent, 700, 500),
              (QmRect{2000, 50, 800, 600}));
    // On no monitor (a screen that is gone), or none stored: centred on the parent.
    const QmRect centred{450, 205, 700, 500};
    // x 5000 lies past the end of the second monitor at 3200.
    EXPECT_EQ(qmPlaceManagerWindow(QmRect{5000, 100, 800, 600}, monitors, parent, 700, 500),
              centred);
    EXPECT_EQ(qmPlaceManagerWindow(std::nullopt, monitors, parent, 700, 500), centred);
}

} // namespace
