/*
 * Tests how KtLyLayerFilterManager stores the filter tree in the layer table's extension
 * dictionary and reads it back. Filters are kept under ACLYDICTIONARY, and property filters are
 * also listed under ACAD_LAYERFILTERS, as dictionaryKeys shows. The tests save and reload a built
 * tree, check that an unchanged save leaves the database unmodified and that an aborted
 * transaction undoes a save, and check that another program's records survive byte for byte by
 * slicing the DXF text. They also delete a filter with its nested records, refuse to replace a
 * foreign object, and check the tree's ownership rules. getFilters hands out the tree, setFilters
 * writes it, reload rebuilds it from the database, and describe turns it into comparable text.
 */
#include "DrawingBuilders.h"
#include "KtDbDictionary.h"
#include "KtDbTransactionManager.h"
#include "KtDbXref.h"
#include "KtLyLayerFilterManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
    // Joins the fixture directory with a relative name such as "dxf/layer_filters.dxf".
    return std::string(BRISKO_FIXTURES) + "/" + name;
}

std::string fileText(const std::string& path) {
    // Reads the file as raw bytes, so line endings survive the byte-for-byte comparisons.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The "code\nvalue" lines of the object with that handle, from its 0 group to the next.
std::string objectText(const std::string& dxf, const std::string& handle) {
    std::istringstream in(dxf);
    std::vector<std::pair<std::string, std::string>> groups;
    // Lines are paired as group code then value; the 0 and 5 codes are matched in the width-three
    // form "  0" and "  5" that these files carry.
    for (std::string code, value; std::getline(in, code) && std::getline(in, value);)
        groups.emplace_back(code, value);
    // An object starts at a 0 group directly followed by a 5 group with the handle. The text
    // begins with that 0 group's value and then holds every code/value pair up to the next 0
    // group. When no object has the handle the result is empty.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].first != "  0" || i + 1 >= groups.size() || groups[i + 1].first != "  5" ||
            groups[i + 1].second != handle)
            continue;
        std::string text = groups[i].second + "\n";
        for (std::size_t k = i + 1; k < groups.size() && groups[k].first != "  0"; ++k)
            text += groups[k].first + "\n" + groups[k].second + "\n";
        return text;
    }
    return {};
}

KtDbObjectId layerNamed(KtDbDatabase& db, const char* name) {
    KtDbSymbolTable* t = nullptr;
    KtDbObjectId id;
    if (ktdbOpenObject(t, db.layerTableId(), KtDb::kForRead) == Morv::eOk) {
        // The id stays null when the table cannot be opened or no layer has that name.
        t->getAt(name, id);
        t->close();
    }
    return id;
}

std::string layerName(KtDbObjectId id) {
    KtDbLayerTableRecord* rec = nullptr;
    if (ktdbOpenObject(rec, id, KtDb::kForRead) != Morv::eOk)
        return "?";
    std::string name = rec->name();
    rec->close();
    return name;
}

// The tree as text: one line per filter, indented by depth, with what decides it.
void describe(const KtLyLayerFilter* f, int depth, std::string& out) {
    // Generated filters are marked and a group's layers are bracketed, so an empty group still
    // prints " [ ]".
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + f->name();
    if (f->dynamicallyGenerated())
        out += " (generated)";
    if (const auto* g = dynamic_cast<const KtLyLayerGroup*>(f)) {
        out += " [";
        for (KtDbObjectId id : g->layerIds())
            out += " " + layerName(id);
        out += " ]";
    } else if (!f->filterExpression().empty()) {
        out += " " + f->filterExpression();
    }
    out += "\n";
    for (const KtLyLayerFilter* c : f->getNestedFilters())
        describe(c, depth + 1, out);
}

std::string describe(KtLyLayerFilterManager* mgr) {
    KtLyLayerFilter *root = nullptr, *current = nullptr;
    EXPECT_EQ(mgr->getFilters(root, current), Morv::eOk);
    std::string out;
    describe(root, 0, out);
    // The current filter's name is appended as a last line, so comparisons cover it too.
    return out + "current: " + current->name() + "\n";
}

std::unique_ptr<KtLyLayerFilter> propertyFilter(const char* name, const char* expression) {
    auto f = std::make_unique<KtLyLayerFilter>();
    EXPECT_EQ(f->setName(name), Morv::eOk);
    // Failures are recorded with EXPECT, so a bad name or expression fails the test but the filter
    // is still returned.
    EXPECT_EQ(f->setFilterExpression(expression), Morv::eOk);
    return f;
}

std::unique_ptr<KtLyLayerGroup> groupFilter(const char* name, std::vector<KtDbObjectId> ids) {
    auto g = std::make_unique<KtLyLayerGroup>();
    EXPECT_EQ(g->setName(name), Morv::eOk);
    for (KtDbObjectId id : ids)
        EXPECT_EQ(g->addLayerId(id), Morv::eOk);
    return g;
}

// Follows the layer table to its extension dictionary and then to the named sub-dictionary,
// returning keys in stored order. An empty vector means some step was missing. Entries whose
// object is erased are skipped, so deleted filters drop out of the list.
std::vector<std::string> dictionaryKeys(KtDbDatabase& db, std::string_view entry) {
    std::vector<std::string> keys;
    KtDbLayerTable* table = nullptr;
    if (ktdbOpenObject(table, db.layerTableId(), KtDb::kForRead) != Morv::eOk)
        return keys;
    KtDbObjectId xd = table->extensionDictionary();
    table->close();
    KtDbDictionary* dict = nullptr;
    if (xd.isNull() || ktdbOpenObject(dict, xd, KtDb::kForRead) != Morv::eOk)
        return keys;
    KtDbObjectId sub;
    if (dict->getAt(entry, sub) == Morv::eOk) {
        KtDbDictionary* d = nullptr;
        if (ktdbOpenObject(d, sub, KtDb::kForRead) == Morv::eOk) {
            for (const auto& e : d->entries())
                if (!e.id.isErased())
                    keys.push_back(e.key);
            d->close();
        }
    }
    dict->close();
    return keys;
}

class LayerFilterStorage : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("ly_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }

    fs::path dir;
};

TEST_F(LayerFilterStorage, SavedTreeComesBackWithNestingGroupsCurrentFilterAndFlags) {
    const std::string file = path("tree.dxf");
    {
        KtDbDatabase db;
        addLayers(db, {"A1", "A2", "B"});
        KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(&db);
        KtLyLayerFilter *root = nullptr, *current = nullptr;
        ASSERT_EQ(mgr->getFilters(root, current), Morv::eOk);
        // Before any change the root, "All", is also the current filter.
        EXPECT_EQ(current, root);

        auto walls = propertyFilter("Walls", R"(NAME=="A*" AND FROZEN=="FALSE")");
        KtLyLayerFilter* inner = walls.get();
        ASSERT_EQ(inner->addNested(propertyFilter("Walls 2", R"(NAME=="A2")")), Morv::eOk);
        // This raw pointer stays valid after walls is moved into root, because moving the
        // unique_ptr moves ownership, not the filter.
        KtLyLayerFilter* walls2 = inner->getNestedFilters()[0];
        ASSERT_EQ(root->addNested(std::move(walls)), Morv::eOk);
        auto picked = groupFilter("Picked", {layerNamed(db, "B"), layerNamed(db, "A1")});
        picked->addNested(groupFilter("Only B", {layerNamed(db, "B")}));
        ASSERT_EQ(root->addNested(std::move(picked)), Morv::eOk);
        // setFilters writes the tree into the database and makes Walls 2 current; the two flags
        // set next are saved with it.
        ASSERT_EQ(mgr->setFilters(root, walls2), Morv::eOk);
        ASSERT_EQ(mgr->setInvertFilter(true), Morv::eOk);
        ASSERT_EQ(mgr->setUseCurrentFilter(true), Morv::eOk);
        // Only the property filters have keys here, the nested Walls 2 among them; the groups do
        // not.
        EXPECT_EQ(dictionaryKeys(db, "ACAD_LAYERFILTERS"),
                  (std::vector<std::string>{"Walls", "Walls 2"}));
        ASSERT_EQ(db.saveAs(file), Morv::eOk);
    }
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDxfFile(file), Morv::eOk);
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(&db);
    // After reading, the generated filters come first, the nesting returns, and Picked keeps its
    // layers in the order added, B before A1.
    EXPECT_EQ(describe(mgr), "All (generated)\n"
                             "  All Used Layers (generated)\n"
                             "  Walls NAME==\"A*\" AND FROZEN==\"FALSE\"\n"
                             "    Walls 2 NAME==\"A2\"\n"
                             "  Picked [ B A1 ]\n"
                             "    Only B [ B ]\n"
                             "current: Walls 2\n");
    EXPECT_TRUE(mgr->invertFilter());
    EXPECT_TRUE(mgr->useCurrentFilter());
    EXPECT_TRUE(mgr->loadWarnings().empty());
}

TEST_F(LayerFilterStorage, ASaveOfAnUnchangedTreeChangesNothingAndAnAbortedOneIsTakenBack) {
    KtDbDatabase db;
    addLayers(db, {"A"});
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(&db);
    KtLyLayerFilter *root = nullptr, *current = nullptr;
    mgr->getFilters(root, current);
    root->addNested(propertyFilter("Walls", R"(NAME=="A")"));
    ASSERT_EQ(mgr->setFilters(root, current), Morv::eOk);
    // Clearing the modified flag first makes the second setFilters measurable: an identical tree
    // must leave the flag clear.
    db.setUnmodified();
    ASSERT_EQ(mgr->setFilters(root, current), Morv::eOk);
    EXPECT_FALSE(db.isModified()) << "untouched records are not written again";

    // The modal layer manager saves inside its own transaction and aborts it on Cancel.
    KtDbTransactionManager* tm = db.transactionManager();
    // Everything setFilters writes from here on belongs to this transaction.
    tm->startTransaction();
    root->addNested(propertyFilter("Doors", R"(NAME=="D*")"));
    ASSERT_EQ(mgr->setFilters(root, root->getNestedFilters().back()), Morv::eOk);
    ASSERT_EQ(tm->abortTransaction(), Morv::eOk);
    // After the abort the dictionary holds only Walls, though the in-memory tree still has Doors.
    EXPECT_EQ(dictionaryKeys(db, "ACLYDICTIONARY"), (std::vector<std::string>{"Walls"}));
    // reload rebuilds the tree from the database, dropping Doors and leaving "All" current.
    ASSERT_EQ(mgr->reload(), Morv::eOk);
    EXPECT_EQ(describe(mgr), "All (generated)\n"
                             "  All Used Layers (generated)\n"
                             "  Walls NAME==\"A\"\n"
                             "current: All\n");
}

TEST_F(LayerFilterStorage, AnotherProgramsFiltersAreListedAndKeptByteForByte) {
    const std::string original = fileText(fixture("dxf/layer_filters.dxf"));
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDxfFile(fixture("dxf/layer_filters.dxf")), Morv::eOk);
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(&db);
    EXPECT_EQ(describe(mgr), "All (generated)\n"
                             "  All Used Layers (generated)\n"
                             "  Walls NAME==\"Wall*\" AND FROZEN==\"FALSE\"\n"
                             "    Walls A NAME==\"Wall-A\"\n"
                             "  Picked [ Wall-A Door ]\n"
                             "  Legacy NAME==\"D*\"\n"
                             "current: All\n");
    // The record of an unknown class is listed, decides by its expression, and stays as it is.
    KtLyLayerFilter *root = nullptr, *current = nullptr;
    mgr->getFilters(root, current);
    // The root's children here are [0] All Used Layers, [1] Walls, [2] Picked and [3] Legacy.
    KtLyLayerFilter* legacy = root->getNestedFilters()[3];
    EXPECT_FALSE(legacy->allowRename());
    EXPECT_EQ(legacy->setFilterExpression(R"(NAME=="*")"), Morv::eRefused);
    KtDbLayerTableRecord* door = nullptr;
    ASSERT_EQ(ktdbOpenObject(door, layerNamed(db, "Door"), KtDb::kForRead), Morv::eOk);
    EXPECT_TRUE(legacy->filter(door));
    door->close();
    EXPECT_EQ(mgr->loadWarnings().size(), 2u); // the unknown class and the placeholder entry

    // Saved without a change, the file is the one read.
    ASSERT_EQ(mgr->setFilters(root, current), Morv::eOk);
    ASSERT_EQ(db.saveAs(path("same.dxf")), Morv::eOk);
    EXPECT_EQ(fileText(path("same.dxf")), original);

    // A change rewrites what changed (keeping another program's groups in that record) and
    // leaves every other record as it was.
    KtLyLayerFilter* walls = root->getNestedFilters()[1];
    ASSERT_EQ(walls->setFilterExpression(R"(NAME=="Wall*")"), Morv::eOk);
    // Index 2 is Picked, renamed to Chosen.
    ASSERT_EQ(root->getNestedFilters()[2]->setName("Chosen"), Morv::eOk);
    ASSERT_EQ(mgr->setFilters(root, current), Morv::eOk);
    ASSERT_EQ(db.saveAs(path("changed.dxf")), Morv::eOk);
    const std::string changed = fileText(path("changed.dxf"));
    // Records touched by neither change keep their exact text.
    for (const char* handle : {"34", "35", "36", "37", "38", "42", "50"})
        EXPECT_EQ(objectText(changed, handle), objectText(original, handle)) << handle;
    // Record 32 must carry the new expression under group 301, directly followed by its 90 group
    // of 42. Record 41 carries the same expression under group 300.
    EXPECT_NE(objectText(changed, "32").find("301\nNAME==\"Wall*\"\n 90\n42\n"), std::string::npos)
        << objectText(changed, "32");
    EXPECT_NE(objectText(changed, "33").find("300\nChosen\n"), std::string::npos);
    EXPECT_NE(objectText(changed, "41").find("300\nNAME==\"Wall*\"\n"), std::string::npos);
}

TEST_F(LayerFilterStorage, DeletingAFilterTakesItsNestedRecordsAndMirrorWithIt) {
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDxfFile(fixture("dxf/layer_filters.dxf")), Morv::eOk);
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(&db);
    KtLyLayerFilter *root = nullptr, *current = nullptr;
    mgr->getFilters(root, current);
    // Index 1 is Walls.
    ASSERT_EQ(root->removeNested(root->getNestedFilters()[1]), Morv::eOk); // Walls
    ASSERT_EQ(mgr->setFilters(root, current), Morv::eOk);
    // Notes is not in the listed tree, yet its key stays alongside Picked and Legacy.
    EXPECT_EQ(dictionaryKeys(db, "ACLYDICTIONARY"),
              (std::vector<std::string>{"Picked", "Legacy", "Notes"}));
    EXPECT_TRUE(dictionaryKeys(db, "ACAD_LAYERFILTERS").empty());
    // These are the records erased together with Walls.
    for (const char* handle : {"32", "36", "37", "38"}) {
        KtDbObjectId id;
        ASSERT_EQ(db.getKtDbObjectId(id, false, KtDbHandle(handle)), Morv::eOk);
        EXPECT_TRUE(id.isErased()) << handle;
    }
}

// An entry of the filters' names that holds something else is another program's: the save
// is refused and the drawing stays as it was.
TEST_F(LayerFilterStorage, AnotherKindOfObjectUnderTheFilterKeyIsNotReplaced) {
    KtDbDatabase db;
    KtDbObjectId xd;
    // The layer table gets an extension dictionary holding an Xrecord under ACLYDICTIONARY before
    // the manager is asked for anything.
    ASSERT_EQ(change<KtDbObject>(db.layerTableId(),
                                 [&](KtDbObject* t) {
                                     Morv::ErrorStatus es = t->createExtensionDictionary();
                                     xd = t->extensionDictionary();
                                     return es;
                                 }),
              Morv::eOk);
    KtDbObjectId foreign;
    ASSERT_EQ(change<KtDbDictionary>(xd,
                                     [&](KtDbDictionary* d) {
                                         auto* rec = new KtDbXrecord();
                                         Morv::ErrorStatus es =
                                             d->setAt("ACLYDICTIONARY", rec, foreign);
                                         rec->close();
                                         return es;
                                     }),
              Morv::eOk);
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(&db);
    KtLyLayerFilter *root = nullptr, *current = nullptr;
    mgr->getFilters(root, current);
    root->addNested(propertyFilter("Walls", R"(NAME=="W*")"));
    // With that key taken by an Xrecord, setFilters returns eNotThatKindOfClass, leaves the
    // Xrecord in place and adds no ACAD_LAYERFILTERS keys.
    EXPECT_EQ(mgr->setFilters(root, current), Morv::eNotThatKindOfClass);
    EXPECT_FALSE(foreign.isErased());
    EXPECT_TRUE(dictionaryKeys(db, "ACAD_LAYERFILTERS").empty());
}

TEST(LayerFilterTree, OwnershipAndRefusals) {
    KtDbDatabase db;
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(&db);
    KtLyLayerFilter *root = nullptr, *current = nullptr;
    mgr->getFilters(root, current);
    // The root's first child is the generated used-layers filter, which cannot be deleted and
    // refuses nested filters.
    KtLyLayerFilter* used = root->getNestedFilters()[0];
    EXPECT_TRUE(isKtLyInUseFilter(used));
    EXPECT_TRUE(used->dynamicallyGenerated());
    EXPECT_FALSE(used->allowDelete());

    auto a = propertyFilter("A", "");
    KtLyLayerFilter* pa = a.get();
    EXPECT_EQ(used->addNested(std::move(a)), Morv::eRefused);
    // addNested moves from its argument only on success, so after eRefused a still owns the filter
    // and can offer it to root.
    ASSERT_NE(a, nullptr) << "a refused filter stays with the caller";
    EXPECT_EQ(root->addNested(std::move(a)), Morv::eOk);
    EXPECT_EQ(pa->parent(), root);
    auto again = propertyFilter("B", "");
    std::unique_ptr<KtLyLayerFilter> taken;
    // A filter that is not among the root's children gives eKeyNotFound.
    EXPECT_EQ(root->removeNested(again.get()), Morv::eKeyNotFound);
    // With an out pointer, removeNested hands ownership back and clears the filter's parent.
    EXPECT_EQ(root->removeNested(pa, &taken), Morv::eOk);
    EXPECT_EQ(taken.get(), pa);
    EXPECT_EQ(pa->parent(), nullptr);
    ASSERT_EQ(pa->addNested(std::move(again)), Morv::eOk);
    // B is pa's child and taken owns pa, so nesting pa under B would make a cycle.
    EXPECT_EQ(pa->getNestedFilters()[0]->addNested(std::move(taken)), Morv::eInvalidInput)
        << "a filter cannot nest its own ancestor";

    // The root's name and expression are fixed.
    EXPECT_EQ(root->setName("Everything"), Morv::eRefused);
    EXPECT_EQ(root->setFilterExpression(R"(NAME=="A")"), Morv::eRefused);
    // Empty names and names with a line break are refused.
    EXPECT_EQ(pa->setName("Bad\nName"), Morv::eInvalidInput);
    EXPECT_EQ(pa->setName(""), Morv::eInvalidInput);
    KtLyLayerGroup g;
    EXPECT_EQ(g.setFilterExpression(R"(NAME=="A")"), Morv::eRefused);
    EXPECT_EQ(g.addLayerId(db.layerZero()), Morv::eOk);
    // Adding a layer that is already in the group succeeds without storing a second copy.
    EXPECT_EQ(g.addLayerId(db.layerZero()), Morv::eOk);
    EXPECT_EQ(g.layerIds().size(), 1u);
    EXPECT_EQ(g.removeLayerId(db.layerZero()), Morv::eOk);
    EXPECT_EQ(g.removeLayerId(db.layerZero()), Morv::eKeyNotFound);
    EXPECT_EQ(g.addLayerId(KtDbObjectId()), Morv::eNullObjectId);

    KtLyLayerFilter stranger;
    // A filter outside the manager's tree is refused both as root and as current.
    EXPECT_EQ(mgr->setFilters(&stranger, nullptr), Morv::eInvalidInput);
    EXPECT_EQ(mgr->setFilters(root, &stranger), Morv::eInvalidInput);
}

TEST(LayerFilterTree, UsedLayersAndExternalReferenceFilters) {
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDwgFile(fixture("xref/host.dxf")), Morv::eOk);
    ASSERT_EQ(ktdbResolveXrefs(&db, {}), Morv::eOk);
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(&db);
    // Reloading after the references are resolved builds the tree with their filters.
    ASSERT_EQ(mgr->reload(), Morv::eOk);
    KtLyLayerFilter *root = nullptr, *current = nullptr;
    mgr->getFilters(root, current);
    std::vector<std::string> xrefs;
    for (KtLyLayerFilter* f : root->getNestedFilters())
        if (isKtLyXrefFilter(f))
            xrefs.push_back(f->name());
    EXPECT_EQ(xrefs, (std::vector<std::string>{"SITE", "MISSING"})) << "nested PLOT is not listed";
    // The root's children here are [0] the used-layers filter and [1] SITE.
    KtLyLayerFilter* site = root->getNestedFilters()[1];
    KtLyLayerFilter* used = root->getNestedFilters()[0];

    auto accepts = [&](KtLyLayerFilter* f, const char* layer) {
        KtDbLayerTableRecord* rec = nullptr;
        // The lower-case "site|roads" must still find the layer, since the open is expected to
        // succeed.
        EXPECT_EQ(ktdbOpenObject(rec, layerNamed(db, layer), KtDb::kForRead), Morv::eOk) << layer;
        // rec stays null when the open failed, and the guard keeps filter from being called with
        // it.
        bool yes = rec && f->filter(rec);
        if (rec)
            rec->close();
        return yes;
    };
    // SITE accepts its own dependent layer but not the host's WALLS.
    EXPECT_TRUE(accepts(site, "site|roads"));
    EXPECT_FALSE(accepts(site, "WALLS"));
    KtDbLayerTable* table = nullptr;
    ASSERT_EQ(ktdbOpenObject(table, db.layerTableId(), KtDb::kForRead), Morv::eOk);
    ASSERT_EQ(table->generateUsageData(), Morv::eOk);
    // With usage data generated, SITE|HIDDEN counts as unused.
    EXPECT_FALSE(accepts(used, "SITE|HIDDEN"));
    // ktlySetAllLayersUsed makes every layer count as used, so SITE|HIDDEN now passes.
    EXPECT_EQ(ktlySetAllLayersUsed(table), Morv::eOk);
    EXPECT_TRUE(accepts(used, "SITE|HIDDEN")) << "without usage data every layer counts as used";
    table->close();
}

} // namespace
