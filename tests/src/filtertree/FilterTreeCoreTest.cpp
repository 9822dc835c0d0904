// The filter tree without its window: filling, the list it fills with the search box and the
// invert flag, the operations on filters with their refusals, drops of layers on groups, the
// palette's busy check and publishing, and the check for too many stored filters.

#include "FilterTreeFixture.h"
#include "KtDbDictionary.h"
#include "KtUtUniString.h"
#include "QmResourceIds.h"

#include <algorithm>

namespace {

// SetUp adds four layers and stores three filters under the root. Walls is a property filter for
// NAME Wall*, and apple is a property filter for NAME A*. Openings is a group holding Door and
// Window, with a nested group Doors holding only Door.
class FilterTree : public FilterTreeFixture {
protected:
    void SetUp() override {
        FilterTreeFixture::SetUp();
        wall1 = addLayer(*db, "Wall1");
        wall2 = addLayer(*db, "Wall2");
        door = addLayer(*db, "Door");
        window = addLayer(*db, "Window");
        KtLyLayerFilter* r = root();
        addProperty(r, "Walls", "NAME==\"Wall*\"");
        KtLyLayerGroup* openings = addGroup(r, "Openings", {door, window});
        addGroup(openings, "Doors", {door});
        addProperty(r, "apple", "NAME==\"A*\"");
        store(r);
    }
    // The layer ids are kept so that group contents can be compared against them.
    KtDbObjectId wall1, wall2, door, window;
};

TEST_F(FilterTree, FillSortsChildrenWithoutRegardToCaseAndGivesEachKindItsImage) {
    open();
    const QmFilterTreeNode* r = core->root();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->text, "All");
    EXPECT_EQ(r->image, kQmFilterImageRoot);
    // The sort ignores case, so "apple" falls between "All Used Layers" and "Openings". Property
    // filters show kQmFilterImageOther.
    EXPECT_EQ(childTexts(r),
              (std::vector<std::string>{"All Used Layers", "apple", "Openings", "Walls"}));
    EXPECT_EQ(node("Openings")->image, kQmFilterImageGroup);
    EXPECT_EQ(node("Walls")->image, kQmFilterImageOther);
    EXPECT_EQ(childTexts(node("Openings")), (std::vector<std::string>{"Doors"}));
    // The current filter (none stored: the root) is selected, without filling the list.
    EXPECT_EQ(core->selected(), r);
    EXPECT_TRUE(shown.empty());
}

// kExpandAll expands only nodes that have children. kKeepExpansion keeps what was collapsed by
// hand. kRootOnly, even right after kExpandAll, leaves only the root expanded.
TEST_F(FilterTree, FillModesDecideWhatIsExpanded) {
    open(QmFilterTreeCore::kExpandAll);
    EXPECT_TRUE(core->root()->expanded);
    EXPECT_TRUE(node("Openings")->expanded);
    EXPECT_FALSE(node("Doors")->expanded); // no children

    core->SetExpanded(node("Openings"), false);
    core->Fill(QmFilterTreeCore::kKeepExpansion);
    EXPECT_TRUE(core->root()->expanded);
    EXPECT_FALSE(node("Openings")->expanded);

    core->Fill(QmFilterTreeCore::kExpandAll);
    core->Fill(QmFilterTreeCore::kRootOnly);
    EXPECT_TRUE(core->root()->expanded);
    EXPECT_FALSE(node("Openings")->expanded);
}

TEST_F(FilterTree, SearchTextNarrowsTheCurrentFiltersLayersAndInvertShowsTheRest) {
    open();
    struct Case {
        const char* filter;
        const char* search;
        bool invert;
        std::vector<std::string> listed;
    };
    const std::vector<std::string> all{"0", "Wall1", "Wall2", "Door", "Window"};
    const Case cases[] = {
        {"All", "", false, all},
        {"All", "/*", false, all},
        {"All", "/*", true, {}},
        {"All", "W*", false, {"Wall1", "Wall2", "Window"}},
        {"All", "w*", true, {"0", "Door"}},
        {"Openings", "/*", true, {"0", "Wall1", "Wall2"}},
        // Every layer except those that pass the filter and match the search.
        {"Walls", "*1", true, {"0", "Wall2", "Door", "Window"}},
        {"Walls", "*1", false, {"Wall1"}},
        // Texts the filter expression cannot carry still search names, and only names.
        {"All", "a OR NAME==\"*", false, {}},
        {"All", "Wall1 AND", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " / " + c.search + (c.invert ? " inverted" : ""));
        ASSERT_TRUE(core->Select(node(c.filter)));
        search = c.search;
        invert = c.invert;
        core->FillList();
        EXPECT_EQ(shown, c.listed);
        EXPECT_EQ(status, std::string(c.filter) + ": " + std::to_string(c.listed.size()) +
                              " of 5 layers displayed");
    }
    // None of the cases changed the current layer.
    EXPECT_EQ(currentLine, "Current layer: 0");
}

TEST_F(FilterTree, SelectingAFilterMakesItCurrentClearsTheSearchAndFillsTheList) {
    open();
    // Select clears the search before it fills the list, so "Door" does not narrow Walls's layers.
    search = "Door";
    ASSERT_TRUE(core->Select(node("Walls")));
    EXPECT_EQ(manager->GetCurrentFilter()->name(), "Walls");
    EXPECT_TRUE(search.empty());
    EXPECT_EQ(shown, (std::vector<std::string>{"Wall1", "Wall2"}));
    EXPECT_EQ(core->selected(), node("Walls"));
}

TEST_F(FilterTree, RenameRefusesEmptyInvalidAndTakenNamesWithTheirMessages) {
    open();
    struct Case {
        const char* typed;
        bool renamed;
        std::string name; // the filter's name afterwards
        std::string box;  // the message shown, empty for none
        // Most refusals are plain OK boxes. The invalid and taken names add the exclamation icon.
        int type = MB_OK;
    };
    const std::string inUse = "A filter named \"Doors\" already exists. Enter another name.";
    const Case cases[] = {
        {"   ", false, "Walls", LoadModuleString(QmRes::kNameEmpty), MB_OK},
        {"bad*name", false, "Walls", LoadModuleString(QmRes::kFilterInvalidName),
         MB_OK | MB_ICONEXCLAMATION},
        // Another filter's name anywhere in the tree, nested ones too.
        {"Doors", false, "Walls", inUse, MB_OK | MB_ICONEXCLAMATION},
        {" Walls ", false, "Walls", "", MB_OK},
        // Names compare with case here: "doors" is free.
        {"doors", true, "doors", "", MB_OK},
        {" \\U+0041ussen ", true, "Aussen", "", MB_OK},
    };
    // Every case renames the same filter and checks both the filter's name and the tree item's
    // text.
    KtLyLayerFilter* walls = manager->FindFilter("Walls");
    QmFilterTreeNode* item = core->nodeOf(walls);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ui.clear();
        EXPECT_EQ(core->Rename(item, c.typed), c.renamed);
        EXPECT_EQ(walls->name(), c.name);
        EXPECT_EQ(item->text, c.name);
        const auto shownBoxes = boxes();
        if (c.box.empty()) {
            EXPECT_TRUE(shownBoxes.empty());
        } else {
            ASSERT_EQ(shownBoxes.size(), 1u);
            EXPECT_EQ(shownBoxes[0].text, c.box);
            EXPECT_EQ(shownBoxes[0].type, c.type);
        }
        // A successful rename is undone, so the next case starts from "Walls" again.
        if (c.renamed) {
            ASSERT_TRUE(core->Rename(item, "Walls"));
        }
    }
    // Host filters keep their names.
    EXPECT_FALSE(core->Rename(node("All Used Layers"), "Used"));
    EXPECT_EQ(node("All Used Layers")->text, "All Used Layers");
}

TEST_F(FilterTree, NewPropertyFilterIsTakenBackWhenItsDialogIsCancelled) {
    open();
    ASSERT_TRUE(core->Select(node("Walls")));
    const auto before = childTexts(core->root());
    KtLyLayerFilter* offered = nullptr;
    // The dialog hook's false answer stands for a cancel. NewPropertyFilter then returns null and
    // removes the filter. It also restores the earlier selection, current filter and list.
    dialog = [&](KtLyLayerFilter* f) {
        offered = f;
        // While the dialog runs the new filter is in the tree, selected and current.
        EXPECT_EQ(core->selected()->filter, f);
        EXPECT_EQ(manager->GetCurrentFilter(), f);
        EXPECT_EQ(f->name(), "Properties Filter1");
        return false;
    };
    EXPECT_EQ(core->NewPropertyFilter(nullptr), nullptr);
    EXPECT_NE(offered, nullptr);
    EXPECT_EQ(manager->FindFilter("Properties Filter1"), nullptr);
    EXPECT_EQ(childTexts(core->root()), before);
    EXPECT_EQ(core->selected(), node("Walls"));
    EXPECT_EQ(manager->GetCurrentFilter()->name(), "Walls");
    EXPECT_EQ(shown, (std::vector<std::string>{"Wall1", "Wall2"}));
}

TEST_F(FilterTree, NewPropertyFilterTakesTheNameAndConditionItsDialogGave) {
    open();
    // The hook sets the name and expression and returns true. The item was placed by its first
    // name, "Properties Filter1", so it follows "Doors" even though "Doorish" sorts before it.
    dialog = [](KtLyLayerFilter* f) {
        return f->setName("Doorish") == Morv::eOk &&
               f->setFilterExpression("NAME==\"D*\"") == Morv::eOk;
    };
    QmFilterTreeNode* made = core->NewPropertyFilter(node("Openings"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->text, "Doorish");
    EXPECT_EQ(made->parent, node("Openings"));
    EXPECT_TRUE(node("Openings")->expanded);
    // The item keeps the place its first name gave it until the tree is filled again.
    EXPECT_EQ(childTexts(node("Openings")), (std::vector<std::string>{"Doors", "Doorish"}));
    EXPECT_EQ(manager->GetCurrentFilter()->name(), "Doorish");
    EXPECT_EQ(shown, (std::vector<std::string>{"Door"}));
}

TEST_F(FilterTree, NewGroupFilterIsNamedFreshlyAndSelected) {
    open();
    // The group is added straight to the manager's root, and the tree is then refilled from the
    // manager. The taken "Group Filter1" makes the new name "Group Filter2".
    addGroup(manager->GetRootFilter(), "Group Filter1");
    core->Fill(QmFilterTreeCore::kExpandAll);
    QmFilterTreeNode* made = core->NewGroupFilter(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->text, "Group Filter2");
    EXPECT_EQ(made->image, kQmFilterImageGroup);
    EXPECT_EQ(core->selected(), made);
    EXPECT_TRUE(made->filter->isIdFilter());
    EXPECT_TRUE(shown.empty()); // a new group holds no layers
}

TEST_F(FilterTree, ConvertToGroupKeepsTheLayersAndTheNestedFilters) {
    KtLyLayerFilter* walls = nullptr;
    {
        KtLyLayerFilter* r = root();
        for (KtLyLayerFilter* f : r->getNestedFilters())
            if (f->name() == "Walls")
                walls = f;
        // A property filter Second is nested under Walls and stored with it. After conversion the
        // same item holds a group of the layers Walls passed. Second is moved under the new group,
        // the group is current, and the item keeps its place among the root's children.
        addProperty(walls, "Second", "NAME==\"*2\"");
        store(r, walls);
    }
    open();
    QmFilterTreeNode* item = node("Walls");
    ASSERT_TRUE(core->MenuState(item, true).convertToGroup);
    ASSERT_TRUE(core->ConvertToGroupFilter(item));

    auto* group = dynamic_cast<KtLyLayerGroup*>(manager->FindFilter("Walls"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->layerIds(), (std::vector<KtDbObjectId>{wall1, wall2}));
    EXPECT_EQ(item->filter, group);
    EXPECT_EQ(item->image, kQmFilterImageGroup);
    ASSERT_EQ(childTexts(item), (std::vector<std::string>{"Second"}));
    EXPECT_EQ(item->children[0]->filter->parent(), group);
    EXPECT_EQ(manager->GetCurrentFilter(), group);
    EXPECT_EQ(childTexts(core->root()),
              (std::vector<std::string>{"All Used Layers", "apple", "Openings", "Walls"}));
    // A group is never converted again.
    EXPECT_FALSE(core->MenuState(item, true).convertToGroup);
}

TEST_F(FilterTree, DeleteTakesTheFilterWithItsNestedFiltersAndSelectsAnother) {
    open();
    // Doors sits inside Openings, so deleting Openings also removes the selected filter. The
    // selection then moves to the next sibling. The host filter and the root cannot be deleted.
    ASSERT_TRUE(core->Select(node("Doors")));
    ASSERT_TRUE(core->DeleteFilter(node("Openings")));
    EXPECT_EQ(manager->FindFilter("Openings"), nullptr);
    EXPECT_EQ(manager->FindFilter("Doors"), nullptr);
    EXPECT_EQ(childTexts(core->root()),
              (std::vector<std::string>{"All Used Layers", "apple", "Walls"}));
    // The selection moved to the next sibling, which is current now.
    EXPECT_EQ(core->selected(), node("Walls"));
    EXPECT_EQ(manager->GetCurrentFilter()->name(), "Walls");

    EXPECT_FALSE(core->DeleteFilter(node("All Used Layers")));
    EXPECT_FALSE(core->DeleteFilter(core->root()));
    EXPECT_NE(node("All Used Layers"), nullptr);
}

TEST_F(FilterTree, DroppedLayersJoinTheGroupAndTheGroupsAboveItUpToTheFirstOtherFilter) {
    KtLyLayerGroup* inner = nullptr;
    {
        // Inner is a group nested under the property filter Walls.
        KtLyLayerFilter* r = root();
        for (KtLyLayerFilter* f : r->getNestedFilters())
            if (f->name() == "Walls")
                inner = addGroup(f, "Inner");
        store(r);
    }
    open();
    // Dropping Wall1 on Doors appends it to Doors and to Openings above it. Dropping on Inner
    // fills only Inner, because Walls above it is not a group and stays a property filter.
    ASSERT_TRUE(core->DropLayers(node("Doors"), {wall1}));
    auto ids = [&](const char* name) {
        return dynamic_cast<KtLyLayerGroup*>(manager->FindFilter(name))->layerIds();
    };
    EXPECT_EQ(ids("Doors"), (std::vector<KtDbObjectId>{door, wall1}));
    EXPECT_EQ(ids("Openings"), (std::vector<KtDbObjectId>{door, window, wall1}));

    ASSERT_TRUE(core->DropLayers(node("Inner"), {door, window}));
    EXPECT_EQ(ids("Inner"), (std::vector<KtDbObjectId>{door, window}));
    EXPECT_FALSE(manager->FindFilter("Walls")->isIdFilter());

    // Only groups the user made take layers.
    EXPECT_FALSE(core->AcceptsDrop(node("Walls")));
    EXPECT_FALSE(core->AcceptsDrop(core->root()));
    EXPECT_FALSE(core->DropLayers(node("Walls"), {door}));
    (void)inner;
}

TEST_F(FilterTree, ContextMenuEnablingFollowsTheKindOfFilter) {
    open();
    struct Case {
        const char* filter;
        bool newProperty, newGroup, convert, rename, remove, properties;
    };
    // The root offers only the two new-filter entries, and the host filter offers nothing. A
    // property filter offers everything but a new group. A group offers everything but convert and
    // properties. For every kind, viewport entries appear when the second argument is false and
    // never when it is true.
    const Case cases[] = {
        {"All", true, true, false, false, false, false},
        {"All Used Layers", false, false, false, false, false, false},
        {"Walls", true, false, true, true, true, true},
        {"Openings", true, true, false, true, true, false},
        {"Doors", true, true, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        const QmFilterTreeMenuState s = core->MenuState(node(c.filter), false);
        EXPECT_EQ(s.newPropertyFilter, c.newProperty);
        EXPECT_EQ(s.newGroupFilter, c.newGroup);
        EXPECT_EQ(s.convertToGroup, c.convert);
        EXPECT_EQ(s.rename, c.rename);
        EXPECT_EQ(s.deleteFilter, c.remove);
        EXPECT_EQ(s.properties, c.properties);
        EXPECT_TRUE(s.viewportEntries);
        EXPECT_FALSE(core->MenuState(node(c.filter), true).viewportEntries);
    }
}

// In palette mode, while refuseWhenBusy answers true, Select and DeleteFilter fail without opening
// any edit scope. Once free, each Select opens one scope and ends it. The first begin after
// SetMarkFlag asks for the mark, and the next one does not. The invert and use-current flags reach
// the drawing's settings.
TEST_F(FilterTree, PaletteRefusesWhileBusyAndPublishesEachChange) {
    open();
    core->setPaletteMode(true);
    bool busy = true;
    std::vector<bool> scopes; // the mark asked for at each begin
    int ends = 0;
    QmFilterTreeHooks hooks = core->hooks();
    hooks.refuseWhenBusy = [&] { return busy; };
    hooks.beginEditScope = [&](bool takeMark) { scopes.push_back(takeMark); };
    hooks.endEditScope = [&] { ++ends; };
    core->setHooks(hooks);

    EXPECT_FALSE(core->Select(node("Walls")));
    EXPECT_EQ(manager->GetCurrentFilter(), manager->GetRootFilter());
    EXPECT_FALSE(core->DeleteFilter(node("apple")));
    EXPECT_NE(manager->FindFilter("apple"), nullptr);
    EXPECT_TRUE(scopes.empty());

    busy = false;
    invert = true;
    core->SetMarkFlag();
    ASSERT_TRUE(core->Select(node("Walls")));
    ASSERT_TRUE(core->Select(node("Openings")));
    EXPECT_EQ(scopes, (std::vector<bool>{true, false}));
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(ktedGetInvertLayerFilterFlag());
    EXPECT_TRUE(ktedGetUseCurrentFilterFlag());

    // What was published is what the drawing holds.
    ASSERT_TRUE(core->DeleteFilter(node("apple")));
    // Reloading the stored manager reads back what the palette published: Openings is current and
    // apple is gone.
    KtLyLayerFilterManager* stored = ktlyGetLayerFilterManager(db);
    ASSERT_EQ(stored->reload(), Morv::eOk);
    KtLyLayerFilter* r = nullptr;
    KtLyLayerFilter* current = nullptr;
    ASSERT_EQ(stored->getFilters(r, current), Morv::eOk);
    EXPECT_EQ(current->name(), "Openings");
    for (KtLyLayerFilter* f : r->getNestedFilters())
        EXPECT_NE(f->name(), "apple");
}

// ---- Too many stored filters ---------------------------------------------------------------

class ExcessFilters : public FilterTreeFixture {
protected:
    // The drawing holds this many layers (layer 0 included) and group filters.
    void make(std::size_t layers, std::size_t groups) {
        // The count starts at the layers already there, so only the missing L<i> layers are added
        // until the total reaches layers.
        for (std::size_t i = qmCountLayers(db); i < layers; ++i)
            addLayer(*db, "L" + std::to_string(i));
        KtLyLayerFilter* r = root();
        for (std::size_t i = 0; i < groups; ++i)
            addGroup(r, "G" + std::to_string(i));
        store(r);
        ASSERT_EQ(qmCountLayers(db), layers);
        ASSERT_EQ(qmCountStoredLayerFilters(db), groups);
    }
    // The entries of the layer table's extension dictionary.
    std::vector<KtDbDictionary::Entry> filterDictionaries() const {
        const KtDbObjectId xd = read<KtDbLayerTable>(
            db->layerTableId(), [](auto* t) { return t->extensionDictionary(); });
        // A layer table without an extension dictionary gives no entries.
        if (xd.isNull())
            return {};
        return read<KtDbDictionary>(xd, [](auto* d) { return d->entries(); });
    }
};

// With alert 2, the check asks only when filters exceed both 128 and the layer count. So 128
// filters do not ask, 129 with 10 layers do, and 200 with 300 layers do not. Answering yes removes
// them all. Alert 1 removes filters without asking, as the 3 filters going to 0 show. Alerts 0 and
// 3 neither ask nor remove.
TEST_F(ExcessFilters, AlertAsksOnlyWhenFiltersOutnumberBoth128AndTheLayers) {
    struct Case {
        int alert;
        std::size_t layers, filters;
        bool asks;
        int answer;
        std::size_t left;
    };
    const Case cases[] = {
        {2, 10, 128, false, IDNO, 128}, {2, 10, 129, true, IDNO, 129},
        {2, 10, 129, true, IDYES, 0},   {2, 300, 200, false, IDNO, 200},
        {1, 10, 3, false, IDNO, 0},     {0, 10, 200, false, IDNO, 200},
        {3, 10, 200, false, IDNO, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alert " << c.alert << ", " << c.layers << " layers, "
                                        << c.filters << " filters");
        // Each case opens a new drawing, so filters from earlier cases are not counted.
        ktDocManagerPtr()->closeAll();
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        make(c.layers, c.filters);
        ASSERT_EQ(ktedSetVarInt("LAYERFILTERALERT", c.alert), kRtNorm);
        // The entries are taken before the check, so afterwards they can be checked for erasure.
        const std::vector<KtDbDictionary::Entry> stored = filterDictionaries();
        ui.clear();
        ui.answerMessage(c.answer);
        qmCheckExcessLayerFilters(db);
        const auto shownBoxes = boxes();
        ASSERT_EQ(shownBoxes.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(shownBoxes[0].caption, LoadModuleString(QmRes::kExcessFiltersCaption));
            EXPECT_EQ(shownBoxes[0].text, LoadModuleString(QmRes::kExcessFiltersMessage));
            EXPECT_EQ(shownBoxes[0].type, MB_YESNO | MB_ICONEXCLAMATION);
        }
        EXPECT_EQ(qmCountStoredLayerFilters(db), c.left);
        if (c.left == 0) {
            // The filters are gone from the drawing, and the host's own come back on load.
            manager = std::make_unique<QmLayerPropManager>(db);
            manager->LoadFilters();
            ASSERT_NE(manager->GetRootFilter(), nullptr);
            EXPECT_EQ(manager->FindFilter("G0"), nullptr);
            EXPECT_NE(manager->FindFilter("All Used Layers"), nullptr);
            // Nothing of the removed entries stays behind in the drawing.
            for (const KtDbDictionary::Entry& e : stored)
                EXPECT_TRUE(e.id.isErased()) << e.key;
        }
    }
}

TEST(FilterTreeTexts, EscapedCharactersAndResourceFormats) {
    struct Case {
        const char* typed;
        const char* text;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\\U+0041b", "Ab"},
        {"\\u+00e9", "\xC3\xA9"},
        {"\\U+D83D\\U+DE00", "\xF0\x9F\x98\x80"},
        {"\\M+18260", "\xEF\xBC\xA1"}, // a full-width A in the Japanese page
        {"\\U+00zz \\U+D83D \\M+9ABCD", "\\U+00zz \\U+D83D \\M+9ABCD"},
        {"\\U+004", "\\U+004"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ktGetUniStringFromMIFCIF(c.typed), c.text) << c.typed;

    EXPECT_EQ(qmFormatResource("%s: %d of %d%%", {"A%d", "1", "2"}), "A%d: 1 of 2%");
    EXPECT_EQ(qmFormatResource("%s and %s", {"one"}), "one and ");
}

} // namespace
