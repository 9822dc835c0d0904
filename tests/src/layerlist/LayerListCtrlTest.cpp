// The layer list as the user works it: clicks that keep a multiple selection, F2 and the
// rename command, type-ahead, and the context menu over the filter tree.

#include "BriskoUiService.h"
#include "KtLyLayerFilter.h"
#include "KtUiStyle.h"
#include "LayerListFixture.h"
#include "controls/QmLayerListCtrl.h"
#include "controls/QmLayerListEdits.h"
#include "layers/QmLayerSortOrder.h"

#include "DialogDriver.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>

namespace {

using namespace QmLayerColumn;

// One cellEdit call, stored by object ids, so the test can compare it after the entries are gone.
struct Edit {
    QmLayerCellAction action;
    KtDbObjectId clicked;
    std::vector<KtDbObjectId> selected;
};

// Stands in for the list's editor: it records cell edits and make-current requests, and accepts
// renames without storing them.
class RecordingEditor : public QmLayerListEditor {
public:
    void cellEdit(QmLayerCellAction action, const QmLayerEntry& clicked,
                  const std::vector<const QmLayerEntry*>& selected) override {
        // The clicked layer's id, then the ids of every selected entry in the order the list
        // passed them.
        Edit e{action, clicked.objectId, {}};
        for (const QmLayerEntry* s : selected)
            e.selected.push_back(s->objectId);
        edits.push_back(e);
    }
    // Always true, so F2 and the rename command reach the editor without a refusal box.
    bool canRename(const QmLayerEntry&) override { return true; }
    void rename(const QmLayerEntry&, std::string_view) override {}
    void setDescription(const QmLayerEntry&, std::string_view) override {}
    void makeCurrent(const QmLayerEntry& e) override { madeCurrent.push_back(e.objectId); }

    std::vector<Edit> edits;
    std::vector<KtDbObjectId> madeCurrent;
};

struct LayerListCtrl : LayerListFixture {
    // Six layers with mixed case; with layer 0 that gives seven rows, which the tests address by
    // row number.
    void SetUp() override {
        LayerListFixture::SetUp();
        addLayers(*db, {"charlie", "Bravo", "alpha", "beta", "delta", "echo"});
        refresh();
        list.setEditor(&editor);
        // The list reads rows from the manager's snapshot, so the snapshot must exist first, after
        // refresh.
        list.attach(&manager->Snapshot(), allColumns());
        list.fill(manager->GetEntries(), false);
        list.resize(1000, 300);
        list.show();
        // The window must be exposed before the tests click on cells, so the cell rectangles are
        // laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    std::vector<std::string> selectedNames() {
        std::vector<std::string> out;
        for (int r : list.selectedRows())
            out.push_back(list.layerModel().rowAt(r)->name());
        return out;
    }
    // The selection is cleared, then whole rows are added one by one, so the result is exactly the
    // given rows.
    void selectRows(const std::vector<int>& rows) {
        list.clearSelection();
        for (int r : rows)
            list.selectionModel()->select(list.layerModel().index(r, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Column ids are mapped to header sections before the cell's centre is taken, since the
    // section may differ from the id.
    QPoint cell(int row, int columnId) {
        return list.visualRect(list.layerModel().index(row, list.layerModel().sectionOf(columnId)))
            .center();
    }

    RecordingEditor editor;
    QmLayerListCtrl list;
};

TEST_F(LayerListCtrl, FreezeClickOnARowOfFiveSelectedKeepsTheSelectionAndEditsAllFive) {
    // Sorted by name: 0, alpha, beta, Bravo, charlie, delta, echo.
    selectRows({1, 2, 3, 4, 5});
    // Row 3, Bravo, lies inside the five-row selection, so the click keeps the selection.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, cell(3, kFreeze));
    EXPECT_EQ(selectedNames(),
              (std::vector<std::string>{"alpha", "beta", "Bravo", "charlie", "delta"}));
    ASSERT_EQ(editor.edits.size(), 1u);
    EXPECT_EQ(editor.edits[0].action, QmLayerCellAction::kToggleFreeze);
    // Row 3's layer is the clicked one; all five selected rows travel with it.
    EXPECT_EQ(editor.edits[0].clicked, list.layerModel().rowAt(3)->id());
    EXPECT_EQ(editor.edits[0].selected.size(), 5u);

    // A click outside the selection selects that row alone and edits it alone.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, cell(6, kLock));
    // Row 6, echo, was outside the selection, so the selection becomes echo alone.
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"echo"}));
    ASSERT_EQ(editor.edits.size(), 2u);
    EXPECT_EQ(editor.edits[1].action, QmLayerCellAction::kToggleLock);
    EXPECT_EQ(editor.edits[1].selected.size(), 1u);

    // A click on the Name cell edits in place only; a double click makes the layer current.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, cell(2, kName));
    // Still two edits: the Name click did not reach cellEdit.
    EXPECT_EQ(editor.edits.size(), 2u);
    // The double click on the Status cell calls makeCurrent with row 2's layer.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, cell(2, kStatus));
    EXPECT_EQ(editor.madeCurrent, std::vector<KtDbObjectId>{list.layerModel().rowAt(2)->id()});
}

TEST_F(LayerListCtrl, FreezeClickThroughTheLayerEditsFreezesEverySelectedLayer) {
    // The real edits object is the editor here, so clicks change the drawing through the manager.
    QmLayerListEdits edits(list, *manager, nullptr);
    list.setEditor(&edits);
    selectRows({1, 2, 3, 4, 5});
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, cell(3, kFreeze));
    const int freeze = list.layerModel().sectionOf(kFreeze);
    for (int r = 0; r < list.layerModel().rowCount(); ++r) {
        // Rows 1 to 5 are selected; row 0, layer 0, is not.
        const bool selected = r >= 1 && r <= 5;
        const KtDbObjectId id = list.layerModel().rowAt(r)->id();
        EXPECT_EQ(read<KtDbLayerTableRecord>(id, [](auto* l) { return l->isFrozen(); }), selected)
            << list.layerModel().rowAt(r)->name();
        // The rows were read again: the list shows what the drawing holds.
        EXPECT_EQ(list.layerModel().index(r, freeze).data(QmLayerListRole::kImage).toInt(),
                  selected ? QmRes::kImgFrozen : QmRes::kImgThawed);
    }
    // The edit and the refresh keep the five-row selection.
    EXPECT_EQ(list.selectedRows(), (std::vector<int>{1, 2, 3, 4, 5}));
    // The clicked layer is frozen now: the same click thaws all five.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, cell(1, kFreeze));
    for (int r = 1; r <= 5; ++r)
        EXPECT_FALSE(read<KtDbLayerTableRecord>(list.layerModel().rowAt(r)->id(),
                                                [](auto* l) { return l->isFrozen(); }));
}

TEST_F(LayerListCtrl, ADividerDoubleClickFitsTheColumnAndCutTextsShowAsTooltips) {
    const int section = list.layerModel().sectionOf(kName);
    // The tooltip over a name cell once it has settled (one told to go fades out first).
    auto tooltipAt = [&](int row, bool shown) {
        const QPoint at = cell(row, kName);
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &help);
        const bool settled = QTest::qWaitFor([&] { return QToolTip::isVisible() == shown; }, 2000);
        EXPECT_TRUE(settled);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Too narrow for "charlie": the name shows whole in a tooltip.
    list.setColumnWidth(section, 12);
    EXPECT_EQ(tooltipAt(4, true), "charlie");
    // A double click on the divider fits the column to its widest name; no tooltip then.
    emit list.horizontalHeader()->sectionHandleDoubleClicked(section);
    EXPECT_EQ(list.columnWidth(section), list.fitWidth(section));
    // The fitted width is at least the width of "charlie" in the list's font.
    EXPECT_GE(list.columnWidth(section), QFontMetrics(list.font()).horizontalAdvance("charlie"));
    // The column now holds the full name, so no tooltip shows.
    EXPECT_EQ(tooltipAt(4, false), QString());
}

TEST_F(LayerListCtrl, InPlaceEditsRenameAndDescribeThroughTheLayerEdits) {
    BriskoScriptedUiService service;
    BriskoUiServiceScope scope{&service};
    QmLayerListEdits edits(list, *manager, nullptr);
    list.setEditor(&edits);
    // Types into the line editor that has focus and presses Return. ASSERT_TRUE in a lambda
    // returns from the lambda only.
    auto typeAndEnter = [&](const QString& text) {
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        typeInto(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits the editor, then the list hands the text on: both queued.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    // Row 2 is beta; its id is kept because the rename may move it to another row.
    const KtDbObjectId beta = list.layerModel().rowAt(2)->id();
    selectRows({2});
    ASSERT_TRUE(list.beginRename(beta));
    // The typed spaces are trimmed before the name is stored.
    typeAndEnter("  Gamma ");
    EXPECT_EQ(read<KtDbLayerTableRecord>(beta,
                                         [](auto* l) {
                                             std::string name;
                                             l->getName(name);
                                             return name;
                                         }),
              "Gamma");
    // The row is found again by layer id, since "Gamma" sorts to another place.
    EXPECT_EQ(list.layerModel().rowAt(list.layerModel().rowOfLayer(beta))->name(), "Gamma");

    const int row = list.layerModel().rowOfLayer(beta);
    // Here kExtra12 holds the description cell.
    const QModelIndex description =
        list.layerModel().index(row, list.layerModel().sectionOf(kExtra12));
    list.setCurrentIndex(description);
    list.edit(description);
    typeAndEnter("north wing ");
    // The description is stored with its trailing space.
    EXPECT_EQ(read<KtDbLayerTableRecord>(beta, [](auto* l) { return l->description(); }),
              "north wing ");
    // The cell shows the stored text.
    EXPECT_EQ(description.data().toString(), "north wing ");

    // Layer 0 is never renamed: the edit does not open, and the user is told.
    EXPECT_FALSE(list.beginRename(db->layerZero()));
    EXPECT_FALSE(list.isEditing());
    // The only request is the refusal box for layer 0.
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].text, LoadModuleString(QmRes::kEditRenameRefusedLayer));
}

TEST_F(LayerListCtrl, RenameNeedsExactlyOneSelectedRow) {
    BriskoScriptedUiService service;
    BriskoUiServiceScope scope{&service};
    selectRows({1, 2});
    // F2 with two rows selected does nothing and shows no box.
    QTest::keyClick(&list, Qt::Key_F2);
    EXPECT_FALSE(list.isEditing());
    // The menu's rename command tells the user why, with the one box counted below.
    list.runMenuCommand(QmLayerMenuCommand::kRenameLayer);
    EXPECT_FALSE(list.isEditing());
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].text, LoadModuleString(QmRes::kListRenameOneLayer));
    EXPECT_EQ(service.requests()[0].type, MB_OK | MB_ICONEXCLAMATION);

    // With exactly one row selected, F2 opens the editor and adds no box.
    selectRows({2});
    QTest::keyClick(&list, Qt::Key_F2);
    EXPECT_TRUE(list.isEditing());
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(LayerListCtrl, TypeAheadWrapsToTheNextLayerWithThatInitial) {
    // Starting from the last row shows the wrap back to the top.
    selectRows({6}); // echo, the last row
    list.setFocus();
    // "b" matches regardless of case. It goes from echo to beta, then to Bravo, and then wraps
    // back to beta.
    QTest::keyClick(&list, Qt::Key_B);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"beta"}));
    QTest::keyClick(&list, Qt::Key_B);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Bravo"}));
    QTest::keyClick(&list, Qt::Key_B);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"beta"}));
    QTest::keyClick(&list, Qt::Key_Z); // no such layer: the selection stays
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"beta"}));
}

TEST_F(LayerListCtrl, HeaderClicksFlipTheDirectionOfTheLastSort) {
    QHeaderView* header = list.horizontalHeader();
    const int freeze = list.layerModel().sectionOf(kFreeze);
    // sectionClicked is invoked directly as the header's signal.
    header->sectionClicked(freeze); // after the ascending name sort: descending
    EXPECT_EQ(list.sortColumn(), kFreeze);
    EXPECT_FALSE(list.sortAscending());
    EXPECT_EQ(header->sortIndicatorSection(), freeze);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The last sort was descending, so clicking Name sorts ascending; row 0 stays layer 0 and
    // alpha comes next.
    header->sectionClicked(list.layerModel().sectionOf(kName));
    EXPECT_TRUE(list.sortAscending());
    EXPECT_EQ(list.layerModel().rowAt(1)->name(), "alpha");
}

TEST_F(LayerListCtrl, ThePaletteLookTakesTheHostsListStylesAndFollowsTheScheme) {
    KtUiStyleManager* styles = ktuiStyleManager();
    // The scheme is remembered and set back at the end, so later tests see it unchanged.
    const KtUiStyleManager::ColorScheme before = styles->colorScheme();
    // The palette look takes the list and header colours from the host's style manager.
    list.setPaletteLook(true);
    auto expectStyles = [&] {
        const KtUiStyle body = styles->style(KtUiStyleManager::kLayerPalListCtrl);
        const KtUiStyle header = styles->style(KtUiStyleManager::kLayerPalListHeader);
        EXPECT_EQ(list.palette().color(QPalette::Text), body.textColor);
        EXPECT_EQ(list.palette().color(QPalette::Base), body.backgroundColor);
        EXPECT_EQ(list.horizontalHeader()->palette().color(QPalette::Text), header.textColor);
    };
    expectStyles();
    // Switches to the other scheme; the list's colours must follow the new styles.
    styles->setColorScheme(before == KtUiStyleManager::kDark ? KtUiStyleManager::kLight
                                                             : KtUiStyleManager::kDark);
    expectStyles();
    styles->setColorScheme(before);
}

TEST_F(LayerListCtrl, GroupCommandsOfTheMenuAddAndRemoveTheSelectedLayers) {
    // A root filter with one nested group, Walls, is built for the menu's group commands.
    KtLyLayerFilter root;
    auto owned = std::make_unique<KtLyLayerGroup>();
    KtLyLayerGroup* group = owned.get();
    ASSERT_EQ(group->setName("Walls"), Morv::eOk);
    ASSERT_EQ(root.addNested(std::move(owned)), Morv::eOk);
    KtLyLayerFilter* current = &root;
    int published = 0;
    QmLayerListCommands commands;
    // The commands read the root and the current filter at each call, so changing `current` below
    // takes effect.
    commands.rootFilter = [&] { return &root; };
    commands.currentFilter = [&] { return current; };
    commands.groupsChanged = [&] { ++published; };
    list.setCommands(commands);

    selectRows({1, 2});
    // Adds rows 1 and 2 to Walls, the root's only group.
    list.runMenuCommand(QmLayerMenuCommand::kFirstGroup);
    EXPECT_EQ(group->layerIds(), (std::vector<KtDbObjectId>{list.layerModel().rowAt(1)->id(),
                                                            list.layerModel().rowAt(2)->id()}));
    // With Walls as the current filter, the remove command takes the row out of that group.
    current = group;
    selectRows({1});
    list.runMenuCommand(QmLayerMenuCommand::kRemoveFromGroup);
    EXPECT_EQ(group->layerIds(), std::vector<KtDbObjectId>{list.layerModel().rowAt(2)->id()});
    // groupsChanged ran once per command.
    EXPECT_EQ(published, 2);
}

// ---- the menu's contents, without a window ------------------------------------------------

std::vector<std::string> flatten(const std::vector<QmLayerMenuItem>& menu) {
    std::vector<std::string> out;
    // Writes a separator as "-", and a submenu as "[text" with its items indented and closed by
    // "]". A command is written as "id text", with " *" when it is checked.
    for (const QmLayerMenuItem& i : menu) {
        if (i.isSeparator()) {
            out.push_back("-");
        } else if (!i.submenu.empty()) {
            out.push_back("[" + i.text);
            for (const std::string& s : flatten(i.submenu))
                out.push_back("  " + s);
            out.push_back("]");
        } else {
            out.push_back(std::to_string(i.command) + " " + i.text + (i.checked ? " *" : ""));
        }
    }
    return out;
}

TEST(LayerListMenu, ListsTheCommandsAndTheFilterTreeBreadthFirst) {
    KtLyLayerFilter root;
    // The tree is root → Props (a filter) → Inner (a group), plus root → Walls (a group).
    auto props = std::make_unique<KtLyLayerFilter>();
    auto inner = std::make_unique<KtLyLayerGroup>();
    auto walls = std::make_unique<KtLyLayerGroup>();
    ASSERT_EQ(props->setName("Props"), Morv::eOk);
    ASSERT_EQ(inner->setName("Inner"), Morv::eOk);
    ASSERT_EQ(walls->setName("Walls"), Morv::eOk);
    KtLyLayerFilter* propsNode = props.get();
    KtLyLayerGroup* wallsNode = walls.get();
    ASSERT_EQ(propsNode->addNested(std::move(inner)), Morv::eOk);
    ASSERT_EQ(root.addNested(std::move(props)), Morv::eOk);
    ASSERT_EQ(root.addNested(std::move(walls)), Morv::eOk);

    QmLayerMenuState s;
    s.root = &root;
    // Each resource id becomes "s" plus the id, so the expected lines show which string each item
    // uses.
    s.text = [](int id) { return "s" + std::to_string(id); };
    s.selectedCount = 1;
    s.filterCheck = true;
    using Lines = std::vector<std::string>;
    // The filter submenu lists the root and then its children breadth-first: Props and Walls, then
    // Inner. The group submenu lists only the groups, Walls and Inner, and the checked filter item
    // has " *".
    EXPECT_EQ(flatten(qmLayerContextMenu(s)),
              (Lines{"1 s40",       "-",          "2 s41", "11 s10000", "12 s10001",
                     "-",           "3 s42",      "4 s43", "5 s44",     "6 s45",
                     "-",           "7 s46 *",    "[s47",  "  30 s13",  "  31 Props",
                     "  32 Walls",  "  33 Inner", "]",     "[s1868",    "  531 Walls",
                     "  532 Inner", "]",          "-",     "8 s49",     "9 s60"}));

    // Two rows in the group Walls: no make-current; the other groups to add to, and the
    // removal from the current group.
    s.selectedCount = 2;
    // Two rows and Walls current: the first command is gone, the check is off, Walls is left out
    // of the group submenu, and the removal command appears.
    s.filterCheck = false;
    s.current = wallsNode;
    const std::vector<QmLayerMenuItem> menu = qmLayerContextMenu(s);
    EXPECT_EQ(flatten(menu),
              (Lines{"2 s41",      "11 s10000",  "12 s10001",  "-",     "3 s42",  "4 s43",
                     "5 s44",      "6 s45",      "-",          "7 s46", "[s47",   "  30 s13",
                     "  31 Props", "  32 Walls", "  33 Inner", "]",     "[s1868", "  531 Inner",
                     "]",          "10 s1869",   "-",          "8 s49", "9 s60"}));
    // qmLayerMenuFilter maps a command id back to its node; 30, the first filter entry, is the
    // root.
    EXPECT_EQ(qmLayerMenuFilter(menu, 531)->name(), "Inner");
    EXPECT_EQ(qmLayerMenuFilter(menu, 30), &root);

    // Nothing selected: no group commands.
    s.selectedCount = 0;
    // With no rows selected, the group submenu and the removal command are both left out.
    const Lines none = flatten(qmLayerContextMenu(s));
    EXPECT_EQ(std::count(none.begin(), none.end(), "[s1868"), 0);
    EXPECT_EQ(std::count(none.begin(), none.end(), "10 s1869"), 0);
}

TEST(LayerListDecisions, ClicksKeysAndBars) {
    QmLayerListColumns columns;
    // Sets description column 11, so kExtra11 edits the description and kExtra12 toggles viewport
    // freeze.
    columns.descriptionColumn = 11;
    EXPECT_EQ(qmLayerCellClickAction(kExtra11, columns), QmLayerCellAction::kEditDescription);
    EXPECT_EQ(qmLayerCellClickAction(kExtra12, columns), QmLayerCellAction::kToggleVpFreeze);
    EXPECT_EQ(qmLayerCellClickAction(kStatus, columns), QmLayerCellAction::kNone);
    EXPECT_EQ(qmLayerCellDoubleClickAction(kName), QmLayerCellAction::kMakeCurrent);
    EXPECT_EQ(qmLayerCellDoubleClickAction(kColor), QmLayerCellAction::kNone);

    // Across these four cases, the press keeps the selection only with the first argument true,
    // more than one row, and the third argument false.
    EXPECT_TRUE(qmLayerPressKeepsSelection(true, 2, false));
    EXPECT_FALSE(qmLayerPressKeepsSelection(true, 1, false));
    EXPECT_FALSE(qmLayerPressKeepsSelection(true, 5, true));
    EXPECT_FALSE(qmLayerPressKeepsSelection(false, 5, false));

    // F2 begins a rename only with exactly one selected row.
    EXPECT_EQ(qmLayerKeyAction({Qt::Key_F2}, 2, false), QmLayerKeyAction::kNone);
    EXPECT_EQ(qmLayerKeyAction({Qt::Key_F2}, 1, false), QmLayerKeyAction::kBeginRename);
    EXPECT_EQ(qmLayerKeyAction({'A', true}, 0, false), QmLayerKeyAction::kSelectAll);
    EXPECT_EQ(qmLayerKeyAction({'A'}, 0, false), QmLayerKeyAction::kTypeAhead);
    EXPECT_EQ(qmLayerKeyAction({'A', false, true}, 0, false), QmLayerKeyAction::kNone);
    // With the third argument true, a digit does nothing and Escape cancels the edit.
    EXPECT_EQ(qmLayerKeyAction({'7'}, 0, true), QmLayerKeyAction::kNone);
    EXPECT_EQ(qmLayerKeyAction({Qt::Key_Escape}, 0, true), QmLayerKeyAction::kCancelEdit);
    // Delete with three rows selected maps to deleting those layers.
    EXPECT_EQ(qmLayerKeyAction({Qt::Key_Delete}, 3, false), QmLayerKeyAction::kDeleteLayers);

    // (8 × value / 100 + 0.5) × 29 / 42, whole pixels, at least 1.
    EXPECT_EQ(qmLineweightBarThickness(-3), 1);
    EXPECT_EQ(qmLineweightBarThickness(0), 1);
    EXPECT_EQ(qmLineweightBarThickness(25), 1);
    EXPECT_EQ(qmLineweightBarThickness(100), 5);
    EXPECT_EQ(qmLineweightBarThickness(211), 12);
}

} // namespace
