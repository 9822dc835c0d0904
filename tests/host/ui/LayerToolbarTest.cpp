// The Layers toolbar of the main window: the rows it lists for the current drawing (in table
// order, the constraint layer left out, the current filter honoured when the drawing asks
// for it), and what choosing a layer and clicking its icons do to the drawing.

#include "BriskoLayerToolbar.h"
#include "DrawingBuilders.h"
#include "KtApDocManager.h"
#include "KtCmColor.h"
#include "KtEdInput.h"
#include "KtLyLayerFilterManager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Each test gets a new document holding Walls (red through colour index 1), Doors (locked), the
// constraint layer, A#1 and A11. The toolbar's command callback records each item list in `ran`
// before running it, so a test can check both the exact command a click produced and what it did
// to the drawing.
class LayerToolbar : public testing::Test {
protected:
    void SetUp() override {
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        // The id of Walls is kept so that choosing it can be checked against the drawing's current
        // layer.
        walls = addLayer(*db, "Walls", [](KtDbLayerTableRecord* l) {
            KtCmColor red;
            red.setColorIndex(1);
            l->setColor(red);
        });
        addLayer(*db, "Doors", [](KtDbLayerTableRecord* l) { l->setIsLocked(true); });
        // Added only so that the listing test can show that it is left out.
        addLayer(*db, "*ADSK_CONSTRAINTS");
        addLayer(*db, "A#1");
        // A11 is the layer that A#1, read as a pattern, could also catch; the pair shows that an
        // icon click touches the named layer alone.
        addLayer(*db, "A11");
        // The items are recorded before they run, so `ran` also holds commands that fail.
        toolbar = std::make_unique<BriskoLayerToolbar>([this](std::vector<std::string> items) {
            ran.push_back(items);
            ktedCommandItems(items);
        });
    }
    void TearDown() override {
        // The toolbar goes before the documents are closed, so it is gone before the drawing it
        // lists.
        toolbar.reset();
        ktDocManagerPtr()->closeAll();
    }
    // Reloads before every lookup, so the row shows what the last command changed. A missing name
    // records a failure and returns a shared empty row, so the caller's field reads still work.
    const BriskoLayerRow& row(const std::string& name) {
        toolbar->combo()->reload();
        for (const BriskoLayerRow& r : toolbar->combo()->layers()->rows())
            if (r.name == name)
                return r;
        static BriskoLayerRow none;
        ADD_FAILURE() << name << " not listed";
        return none;
    }

    KtDbDatabase* db = nullptr;
    KtDbObjectId walls;
    std::unique_ptr<BriskoLayerToolbar> toolbar;
    std::vector<std::vector<std::string>> ran;
};

TEST_F(LayerToolbar, ListsTheDrawingsLayersWithTheirStatesAndColours) {
    toolbar->combo()->reload();
    std::vector<std::string> names;
    for (const BriskoLayerRow& r : toolbar->combo()->layers()->rows())
        names.push_back(r.name);
    // Table order with "0" first; the constraint layer added between Doors and A#1 is absent.
    EXPECT_EQ(names, (std::vector<std::string>{"0", "Walls", "Doors", "A#1", "A11"}));
    EXPECT_TRUE(row("0").current);
    // Colour index 1 comes out as pure red, 0xFF0000.
    EXPECT_EQ(row("Walls").rgb, 0xFF0000u);
    EXPECT_TRUE(row("Doors").locked);
    // Layer 0 is current in a new drawing and is the first row, so the box shows index 0.
    EXPECT_EQ(toolbar->combo()->currentIndex(), 0);
}

TEST_F(LayerToolbar, ChoosingALayerMakesItCurrentAndIconsToggleOnlyThatLayer) {
    toolbar->combo()->reload();
    // Emitting the combo's signals drives the toolbar the way a choice or an icon click in the
    // list would.
    emit toolbar->combo()->layerChosen("Walls");
    EXPECT_EQ(db->clayer(), walls);
    // A name that is also a pattern changes that layer only.
    emit toolbar->combo()->partClicked("A#1", BriskoLayerCombo::kFreezeIcon);
    EXPECT_TRUE(row("A#1").frozen);
    EXPECT_FALSE(row("A11").frozen);
    emit toolbar->combo()->partClicked("Doors", BriskoLayerCombo::kLockIcon);
    EXPECT_FALSE(row("Doors").locked);
    emit toolbar->combo()->partClicked("A11", BriskoLayerCombo::kOnIcon);
    EXPECT_TRUE(row("A11").off);
    emit toolbar->combo()->partClicked("A11", BriskoLayerCombo::kOnIcon);
    EXPECT_FALSE(row("A11").off);
    // The current layer is turned off when the user clicks its lamp; freezing it is refused.
    emit toolbar->combo()->partClicked("Walls", BriskoLayerCombo::kOnIcon);
    EXPECT_TRUE(row("Walls").off);
    emit toolbar->combo()->partClicked("Walls", BriskoLayerCombo::kFreezeIcon);
    EXPECT_FALSE(row("Walls").frozen);
    // Choosing the layer that is current already runs nothing.
    const std::size_t before = ran.size();
    emit toolbar->combo()->layerChosen("Walls");
    EXPECT_EQ(ran.size(), before);
}

TEST_F(LayerToolbar, AClickOnAnIconInTheOpenListTogglesAndAClickOnTheNameChooses) {
    // The combo has to be shown with its popup open, or the view has no geometry to click on.
    toolbar->combo()->resize(300, 24);
    toolbar->combo()->show();
    toolbar->combo()->showPopup();
    QAbstractItemView* view = toolbar->combo()->view();
    // Row 2 is Doors, after "0" and Walls.
    const QRect doors = view->visualRect(toolbar->combo()->model()->index(2, 0));
    // The icons sit kIconWidth apart from the row's left edge; 5 pixels into the kLockIcon-th slot
    // lands on the lock icon.
    const QPoint lock(doors.left() + BriskoLayerCombo::kLockIcon * BriskoLayerCombo::kIconWidth + 5,
                      doors.center().y());
    // Only a release is sent, and the open list acts on it.
    QMouseEvent release(QEvent::MouseButtonRelease, lock, view->viewport()->mapToGlobal(lock),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
    ASSERT_FALSE(ran.empty());
    // The final empty item ends the -LAYER prompt loop.
    EXPECT_EQ(ran.back(), (std::vector<std::string>{"-LAYER", "Unlock", "Doors", ""}));
    EXPECT_FALSE(row("Doors").locked);
}

TEST_F(LayerToolbar, TheCurrentFilterNarrowsTheListWhenTheDrawingSaysItApplies) {
    // Builds a filter W that keeps names starting with W, nests it under the root and makes it the
    // current filter.
    KtLyLayerFilterManager* manager = ktlyGetLayerFilterManager(db);
    ASSERT_NE(manager, nullptr);
    KtLyLayerFilter* root = nullptr;
    KtLyLayerFilter* current = nullptr;
    ASSERT_EQ(manager->getFilters(root, current), Morv::eOk);
    auto filter = std::make_unique<KtLyLayerFilter>();
    KtLyLayerFilter* walls = filter.get();
    ASSERT_EQ(filter->setName("W"), Morv::eOk);
    ASSERT_EQ(filter->setFilterExpression("NAME==\"W*\""), Morv::eOk);
    ASSERT_EQ(root->addNested(std::move(filter)), Morv::eOk);
    ASSERT_EQ(manager->setFilters(root, walls), Morv::eOk);

    auto listed = [&] {
        toolbar->combo()->reload();
        std::vector<std::string> names;
        for (const BriskoLayerRow& r : toolbar->combo()->layers()->rows())
            names.push_back(r.name);
        return names;
    };
    // The flag is off at first, so the current filter does not narrow the list: all five layers
    // show.
    EXPECT_EQ(listed().size(), 5u);
    ASSERT_EQ(ktedSetUseCurrentFilterFlag(true), Morv::eOk);
    // The current layer stays listed, so that the box can show it.
    EXPECT_EQ(listed(), (std::vector<std::string>{"0", "Walls"}));
    ASSERT_EQ(ktedSetUseCurrentFilterFlag(false), Morv::eOk);
    EXPECT_EQ(listed().size(), 5u);
}

} // namespace
