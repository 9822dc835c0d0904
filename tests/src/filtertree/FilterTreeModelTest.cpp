// The filter tree's item model under Qt's model tester while the tree is filled and filters
// come and go, and the tree window: a refused press, renaming in place and drops of layers
// from the layer list.

#include "FilterTreeFixture.h"
#include "controls/QmLayerListModel.h"
#include "filtertree/CQmUiTreeCtrl.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

namespace {

// Stores a drawing with the layer Door and filters Openings (holding the group Doors) and the
// property filter Walls, then opens the core and a tree window over it.
class FilterTreeWindow : public FilterTreeFixture {
protected:
    void SetUp() override {
        FilterTreeFixture::SetUp();
        door = addLayer(*db, "Door");
        // The filters go under the drawing's stored root and are stored before open, so the
        // manager loads them.
        KtLyLayerFilter* r = root();
        KtLyLayerGroup* openings = addGroup(r, "Openings");
        addGroup(openings, "Doors");
        addProperty(r, "Walls", "NAME==\"Wall*\"");
        store(r);
        open();
        // The window is made over the core and filled again fully expanded; its fixed size gives
        // rows a place on screen, which the click tests reach through visualRect.
        tree = std::make_unique<CQmUiTreeCtrl>(*core);
        tree->resize(300, 400);
        tree->fill(QmFilterTreeCore::kExpandAll);
    }
    void TearDown() override {
        // The window is dropped before the fixture's core, which it was made from.
        tree.reset();
        FilterTreeFixture::TearDown();
    }
    // Goes from name to filter to node to model index, using the window's own model.
    QModelIndex indexOf(const std::string& name) { return tree->treeModel().indexOf(node(name)); }

    KtDbObjectId door;
    std::unique_ptr<CQmUiTreeCtrl> tree;
};

TEST_F(FilterTreeWindow, ModelStaysConsistentThroughFillsAndFilterChanges) {
    // Fatal mode stops at the first inconsistency the tester sees during any of the row changes
    // below, not only at the end.
    QAbstractItemModelTester tester(&tree->treeModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QmFilterTreeModel& model = tree->treeModel();
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex rootIndex = model.index(0, 0);
    EXPECT_EQ(model.data(rootIndex).toString(), "All");
    // The single top row is the root All, and Openings is expanded because SetUp filled with
    // kExpandAll.
    EXPECT_EQ(model.rowCount(rootIndex), 3);
    EXPECT_TRUE(tree->isExpanded(indexOf("Openings")));

    // NewPropertyFilter goes through the dialog hook, which here always answers true.
    dialog = [](KtLyLayerFilter*) { return true; };
    ASSERT_NE(core->NewPropertyFilter(node("Openings")), nullptr);
    // The root's child count goes from 3 to 4 only through this group: the property filter goes
    // under Openings, and Doors was under Openings, so neither changes it.
    ASSERT_NE(core->NewGroupFilter(nullptr), nullptr);
    ASSERT_TRUE(core->DeleteFilter(node("Doors")));
    // Walls is still found under its old name after being turned into a group, which lets Rename
    // reach it.
    ASSERT_TRUE(core->ConvertToGroupFilter(node("Walls")));
    ASSERT_TRUE(core->Rename(node("Walls"), "Stone"));
    // The refill after all the changes is what the tester checks for row removals and insertions.
    core->Fill(QmFilterTreeCore::kKeepExpansion);

    EXPECT_EQ(model.rowCount(model.index(0, 0)), 4);
    EXPECT_EQ(model.data(indexOf("Stone")).toString(), "Stone");
    // The view follows the core's selection.
    EXPECT_EQ(tree->currentIndex(), model.indexOf(core->selected()));
}

TEST_F(FilterTreeWindow, ClickingAnItemSelectsItsFilterUnlessThePaletteIsBusy) {
    bool busy = true;
    // refuseWhenBusy is added to a copy of the current hooks, which is set back, keeping the
    // fixture's hooks in place.
    QmFilterTreeHooks hooks = core->hooks();
    hooks.refuseWhenBusy = [&] { return busy; };
    core->setHooks(hooks);
    tree->setPaletteMode(true);
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));

    const QPoint at = tree->visualRect(indexOf("Walls")).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    // The refused click leaves the manager's current filter and the view's current row on All, and
    // sets no mark flag.
    EXPECT_EQ(manager->GetCurrentFilter(), manager->GetRootFilter());
    EXPECT_EQ(tree->currentIndex(), indexOf("All"));
    EXPECT_FALSE(core->MarkFlag());

    busy = false;
    // The same point clicked once the hook reports not busy now selects Walls in both the manager
    // and the view.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(manager->GetCurrentFilter()->name(), "Walls");
    EXPECT_EQ(tree->currentIndex(), indexOf("Walls"));
}

TEST_F(FilterTreeWindow, DoubleClickOpensThePropertiesOfAPropertyFilterOnly) {
    std::vector<std::string> asked;
    dialog = [&](KtLyLayerFilter* f) {
        asked.push_back(f->name());
        return false;
    };
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    // A property filter, a group and the root are each double-clicked; only the property filter
    // reaches the dialog hook.
    for (const char* name : {"Walls", "Openings", "All"})
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                           tree->visualRect(indexOf(name)).center());
    EXPECT_EQ(asked, std::vector<std::string>{"Walls"});
}

TEST_F(FilterTreeWindow, ContextMenuGoesToTheOwnerWithTheItemUnderTheCursorSelected) {
    tree->setPaletteMode(true);
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    std::vector<QPoint> menus;
    // The handler is given global coordinates, so the expectation maps the viewport point the same
    // way.
    tree->setContextMenuHandler([&](const QPoint& at) { menus.push_back(at); });
    const QPoint at = tree->visualRect(indexOf("Doors")).center();
    // Press and release come first, as in a real right click, so the item under the cursor is
    // selected before the menu event arrives.
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
    // QTest mouse clicks do not send a context menu event, so it is built and sent by hand.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &event);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], tree->viewport()->mapToGlobal(at));
    EXPECT_EQ(tree->currentIndex(), indexOf("Doors"));
    EXPECT_EQ(manager->GetCurrentFilter()->name(), "Doors");
}

TEST_F(FilterTreeWindow, F2RenamesInPlaceAndTheCoreSetsTheText) {
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    ASSERT_TRUE(core->Select(node("Walls")));
    // F2 starts editing the current row, which Select made Walls.
    QTest::keyClick(tree.get(), Qt::Key_F2);
    ASSERT_TRUE(tree->isEditing());
    auto* editor = tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Bricks");
    QTest::keyClick(editor, Qt::Key_Return);
    // processEvents lets the events queued by the commit run before editing and the new name are
    // checked.
    QApplication::processEvents();
    EXPECT_FALSE(tree->isEditing());
    EXPECT_NE(manager->FindFilter("Bricks"), nullptr);
    EXPECT_EQ(tree->treeModel().data(tree->currentIndex()).toString(), "Bricks");
}

TEST_F(FilterTreeWindow, LayersDroppedFromTheListGoIntoTheGroupUnderTheCursor) {
    // The tree asks this callback for the dragged layers; the mime data carries only one zero byte
    // under the layer list's type.
    tree->setDraggedLayers([this] { return std::vector<KtDbObjectId>{door}; });
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    QMimeData data;
    data.setData(QString::fromLatin1(kQmLayerListMimeType), QByteArray(1, '\0'));

    auto send = [&](QEvent::Type type, const std::string& name) {
        const QPointF at = tree->visualRect(indexOf(name)).center();
        if (type == QEvent::DragMove) {
            QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(tree->viewport(), &move);
            return move.isAccepted();
        }
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &drop);
        return drop.isAccepted();
    };
    // The enter is sent at a fixed point first; moves and drops below rely on it being accepted.
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());

    // Hovering the property filter Walls is refused and leaves no drop target, while the group
    // Doors accepts.
    EXPECT_FALSE(send(QEvent::DragMove, "Walls"));
    EXPECT_FALSE(tree->dropTarget().isValid());
    EXPECT_TRUE(send(QEvent::DragMove, "Doors"));
    EXPECT_EQ(tree->dropTarget(), indexOf("Doors"));
    EXPECT_TRUE(send(QEvent::Drop, "Doors"));
    // A completed drop clears the drop target.
    EXPECT_FALSE(tree->dropTarget().isValid());

    // The dropped layer ends up in Doors and also in its parent Openings.
    for (const char* name : {"Doors", "Openings"}) {
        const auto* group = dynamic_cast<KtLyLayerGroup*>(manager->FindFilter(name));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->layerIds(), std::vector<KtDbObjectId>{door}) << name;
    }
    // The tree was filled again with its expansion kept.
    EXPECT_TRUE(tree->isExpanded(indexOf("Openings")));
}

} // namespace
