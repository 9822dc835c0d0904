// The layer manager core over a current drawing: new layer names, the refusals of delete,
// usage data, the constraint layer, filter names, and a modal session that is confirmed or
// cancelled.

#include "KtDbTransactionManager.h"
#include "KtLyLayerFilterManager.h"
#include "ManagerFixture.h"
#include "layers/QmLayerEntry.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using LayerManager = ManagerFixture;

// The file is read as raw bytes so that two saves compare byte for byte. A file that cannot be
// opened gives an empty string.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file with the value of $HANDSEED blanked: the host never hands out a handle twice,
// so a layer made and dropped again in an aborted transaction still moves the seed on.
std::string withoutHandleSeed(std::string text) {
    // The key is the variable name followed by its group code line, and the value line after it is
    // cut down to its newline. For example "$HANDSEED\n  5\n2F\n" becomes "$HANDSEED\n  5\n\n".
    // With no newline after the value, the erase count overruns and the rest of the text is
    // dropped.
    const std::string key = "$HANDSEED\n  5\n";
    const std::size_t at = text.find(key);
    if (at != std::string::npos) {
        const std::size_t from = at + key.size();
        text.erase(from, text.find('\n', from) - from);
    }
    return text;
}

TEST_F(LayerManager, NewLayerTakesTheFirstNameThatNeitherTheListNorTheTableHas) {
    // The table's names compare without regard to case: "LAYER4" takes Layer4 too.
    addLayers(*db, {"Layer1", "Layer2", "LAYER4"});
    // Both modes run on the same drawing, so what direct mode wrote has to be undone before the
    // transaction round.
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "transaction");
        QmLayerPropManager manager(db);
        manager.SetDirectMode(direct);
        ASSERT_EQ(manager.BeginEdit(), Morv::eOk);
        manager.Refresh();
        // Layer1 and Layer2 are taken, so the first new layer is Layer3. The next one skips Layer4
        // because the table's LAYER4 matches it without regard to case, which gives Layer5.
        const KtDbObjectId id = manager.NewLayer();
        ASSERT_FALSE(id.isNull());
        ASSERT_NE(manager.Snapshot().find(id), nullptr);
        EXPECT_EQ(manager.Snapshot().find(id)->name(), "Layer3");
        // Making a layer leaves usage data not ready.
        EXPECT_FALSE(manager.IsUsageReady());
        const KtDbObjectId next = manager.NewLayer();
        EXPECT_EQ(manager.Snapshot().find(next)->name(), "Layer5");
        // In transaction mode the abort drops both new layers. In direct mode they were already
        // written, so they are erased below.
        manager.AbortEdit();
        if (direct) {
            // Direct mode wrote at once: take the layers away for the transaction round.
            for (const char* name : {"Layer3", "Layer5"}) {
                KtDbObjectId layer;
                ASSERT_EQ(read<KtDbLayerTable>(db->layerTableId(),
                                               [&](auto* t) { return t->getAt(name, layer); }),
                          Morv::eOk);
                ASSERT_EQ(change<KtDbLayerTableRecord>(layer, [](auto* l) { return l->erase(); }),
                          Morv::eOk);
            }
        }
    }
}

TEST_F(LayerManager, DeleteRefusesTheLayersThatMustStayAndChangesNothing) {
    const KtDbObjectId current = addLayer(*db, "Current");
    ASSERT_EQ(db->setClayer(current), Morv::eOk);
    const KtDbObjectId defpoints = addLayer(*db, "Defpoints");
    const KtDbObjectId xref = addLayer(*db, "X|A");
    const KtDbObjectId used = addLayer(*db, "Used");
    addEntity(db->modelSpaceId(), used);
    const KtDbObjectId free = addLayer(*db, "Free");
    // Usage is shown, so after EnsureUsageData only real entities make a layer used; the next test
    // covers 0.
    ASSERT_EQ(ktedSetVarInt("SHOWLAYERUSAGE", 1), kRtNorm);

    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "transaction");
        QmLayerPropManager manager(db);
        manager.SetDirectMode(direct);
        ASSERT_EQ(manager.BeginEdit(), Morv::eOk);
        manager.Refresh();
        manager.EnsureUsageData();
        struct Case {
            const char* what;
            KtDbObjectId layer;
        };
        for (Case c :
             {Case{"layer 0", db->layerZero()}, Case{"the current layer", current},
              Case{"DEFPOINTS in any case", defpoints},
              Case{"a layer of an external reference", xref}, Case{"a used layer", used}}) {
            SCOPED_TRACE(c.what);
            // The row count is taken before each attempt, so a refusal must leave the snapshot
            // size as it was.
            const std::size_t rows = manager.Snapshot().size();
            EXPECT_EQ(manager.DeleteLayer(c.layer), Morv::eRefused);
            EXPECT_TRUE(exists(c.layer));
            EXPECT_EQ(manager.Snapshot().size(), rows);
            // In direct mode a record opened to check it must be closed again. In transaction mode
            // the expression is false whatever the read state is.
            EXPECT_FALSE(ktdbStubObject(c.layer)->isReadEnabled() && direct); // closed again
        }
        // Free has no entities and no special role, so it goes and its row with it.
        EXPECT_EQ(manager.DeleteLayer(free), Morv::eOk);
        EXPECT_FALSE(exists(free));
        EXPECT_EQ(manager.Snapshot().find(free), nullptr);
        manager.AbortEdit();
        if (direct) // put it back for the transaction round
            unerase(free);
    }
    // A manager without a database refuses every change with eNoDatabase and makes no layer.
    QmLayerPropManager none(nullptr);
    EXPECT_EQ(none.DeleteLayer(free), Morv::eNoDatabase);
    EXPECT_EQ(none.SetCurrentLayer(free), Morv::eNoDatabase);
    EXPECT_TRUE(none.NewLayer().isNull());
}

TEST_F(LayerManager, WithoutUsageShownEveryLayerCountsAsUsedUntilUsageDataAreMade) {
    const KtDbObjectId used = addLayer(*db, "Used");
    addEntity(db->modelSpaceId(), used);
    const KtDbObjectId free = addLayer(*db, "Free");
    for (int showUsage : {0, 1}) {
        SCOPED_TRACE(showUsage);
        ASSERT_EQ(ktedSetVarInt("SHOWLAYERUSAGE", showUsage), kRtNorm);
        QmLayerPropManager manager(db);
        manager.SetDirectMode(true);
        manager.Refresh();
        EXPECT_TRUE(manager.Snapshot().find(used)->isInUse());
        // With usage hidden, every row counts as in use until usage data are made. With usage
        // shown, Free reads as not in use at once.
        EXPECT_EQ(manager.Snapshot().find(free)->isInUse(), showUsage == 0);
        if (showUsage == 0) { // the free layer looks used: it may not go yet
            EXPECT_EQ(manager.DeleteLayer(free), Morv::eRefused);
        }
        // Once usage data are made, use comes from the entities in both rounds, so Free can be
        // deleted and Used cannot.
        manager.EnsureUsageData();
        EXPECT_TRUE(manager.IsUsageReady());
        EXPECT_EQ(manager.DeleteLayer(used), Morv::eRefused);
        EXPECT_EQ(manager.DeleteLayer(free), Morv::eOk);
        // Free is put back so that the next round starts from the same drawing.
        unerase(free);
    }
}

TEST_F(LayerManager, TheConstraintLayerIsNeverAnEntry) {
    addLayers(*db, {"A", "*Adsk_Constraints"});
    const KtDbObjectId b = addLayer(*db, "B");
    QmLayerPropManager manager(db);
    manager.SetDirectMode(true);
    manager.Refresh();
    // Rows come in table order without the constraint layer.
    EXPECT_EQ(names(manager.Snapshot()), (std::vector<std::string>{"0", "A", "B"}));
    // Renamed into it, the layer leaves the list; named back, it returns at its place.
    ASSERT_EQ(
        change<KtDbLayerTableRecord>(b, [](auto* l) { return l->setName("*ADSK_CONSTRAINTS"); }),
        Morv::eDuplicateKey); // the table already has one
    // The lookup gives the id of the constraint layer that is already in the table.
    KtDbObjectId constraints;
    ASSERT_EQ(
        read<KtDbLayerTable>(db->layerTableId(),
                             [&](auto* t) { return t->getAt("*ADSK_CONSTRAINTS", constraints); }),
        Morv::eOk);
    // A re-read of the constraint layer reports no change, so it never gets a row.
    EXPECT_TRUE(manager.Reread({constraints}).empty());
    KtDbLayerTableRecord* rec = nullptr;
    ASSERT_EQ(ktdbOpenObject(rec, constraints, KtDb::kForRead), Morv::eOk);
    // AddEntry and InsertEntry refuse it too, and the snapshot keeps its 3 rows.
    EXPECT_FALSE(manager.AddEntry(rec));
    rec->close();
    QmLayerEntry entry;
    entry.objectId = constraints;
    entry.valid = 1;
    EXPECT_FALSE(manager.InsertEntry(entry));
    EXPECT_EQ(manager.Snapshot().size(), 3u);
}

TEST_F(LayerManager, EntriesAreAddedOnceAndRemovedByEntry) {
    const KtDbObjectId a = addLayer(*db, "A");
    QmLayerPropManager manager(db);
    manager.SetDirectMode(true);
    manager.Refresh();
    // The pointer is to the entry inside A's snapshot row; copy has the same id at another
    // address.
    const QmLayerEntry* entry = &manager.Snapshot().find(a)->entry();
    const QmLayerEntry copy = *entry;
    // An entry whose id is already present is not inserted.
    EXPECT_FALSE(manager.InsertEntry(copy)); // already there
    EXPECT_EQ(manager.RemoveEntry(entry), Morv::eOk);
    // Once A's entry is removed, removing through the copy fails, and so does removing through
    // null.
    EXPECT_EQ(manager.RemoveEntry(&copy), Morv::eEntryNotFound);
    EXPECT_EQ(manager.RemoveEntry(nullptr), Morv::eEntryNotFound);
    // The reinserted entry comes after layer 0, at index 1 of the entries.
    EXPECT_TRUE(manager.InsertEntry(copy));
    ASSERT_EQ(manager.GetEntries().size(), 2u);
    EXPECT_EQ(manager.GetEntries()[1]->objectId, a);

    KtDbLayerTableRecord* rec = nullptr;
    ASSERT_EQ(ktdbOpenObject(rec, a, KtDb::kForRead), Morv::eOk);
    EXPECT_FALSE(manager.AddEntry(rec));
    // Clearing the flag through the record sets valid to 0 on A's entry in the snapshot.
    manager.SetEntryFlag(rec, false);
    rec->close();
    EXPECT_EQ(manager.Snapshot().find(a)->entry().valid, 0);
}

TEST_F(LayerManager, UniqueFilterNameSkipsNamesUsedAnywhereInTheTree) {
    QmLayerPropManager manager(db);
    manager.LoadFilters();
    KtLyLayerFilter* root = manager.GetRootFilter();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(manager.GetCurrentFilter(), root);
    auto outer = std::make_unique<KtLyLayerFilter>();
    ASSERT_EQ(outer->setName("Outer"), Morv::eOk);
    KtLyLayerFilter* outerPtr = outer.get();
    ASSERT_EQ(root->addNested(std::move(outer)), Morv::eOk);
    auto nested = std::make_unique<KtLyLayerFilter>();
    ASSERT_EQ(nested->setName("Filter1"), Morv::eOk);
    ASSERT_EQ(outerPtr->addNested(std::move(nested)), Morv::eOk);

    // A number is always appended, counting from 1. "Filter" gives Filter2 because Filter1 is
    // taken in a nested level, and "Outer" gives Outer1.
    EXPECT_EQ(manager.UniqueFilterName("Filter"), "Filter2");
    EXPECT_EQ(manager.UniqueFilterName("Outer"), "Outer1");
    EXPECT_NE(manager.FindFilter("Filter1"), nullptr);
    EXPECT_EQ(manager.FindFilter("filter1"), nullptr); // names compare with case
    // Setting the current filter to null falls back to the root filter.
    manager.SetCurrentFilter(nullptr);
    EXPECT_EQ(manager.GetCurrentFilter(), root);
    manager.SetCurrentFilter(outerPtr);
    EXPECT_EQ(manager.GetCurrentFilter(), outerPtr);
}

TEST_F(LayerManager, FilterLayersKeepsWhatTheFilterAcceptsOrInvertedWhatItRejects) {
    addLayers(*db, {"Wall-1", "Door", "Wall-2"});
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "transaction");
        QmLayerPropManager manager(db);
        manager.SetDirectMode(direct);
        ASSERT_EQ(manager.BeginEdit(), Morv::eOk);
        manager.Refresh();
        KtLyLayerFilter walls;
        walls.setFilterExpression("NAME==\"Wall*\"");
        auto namesOf = [](const std::vector<const QmLayerEntry*>& list) {
            std::vector<std::string> n;
            for (const QmLayerEntry* e : list)
                n.push_back(
                    read<KtDbLayerTableRecord>(e->objectId, [](auto* l) { return l->name(); }));
            return n;
        };
        // With false the layers the filter accepts are kept; with true the rejected ones are kept,
        // layer 0 included. A null filter gives an empty list.
        EXPECT_EQ(namesOf(manager.FilterLayers(&walls, false)),
                  (std::vector<std::string>{"Wall-1", "Wall-2"}));
        EXPECT_EQ(namesOf(manager.FilterLayers(&walls, true)),
                  (std::vector<std::string>{"0", "Door"}));
        EXPECT_TRUE(manager.FilterLayers(nullptr, true).empty());
        // The entries are in the order 0, Wall-1, Door, Wall-2. Of all[0] and all[3], only Wall-2
        // passes.
        const auto all = manager.GetEntries();
        EXPECT_EQ(namesOf(manager.FilterLayerList({all[0], all[3]}, &walls)),
                  (std::vector<std::string>{"Wall-2"}));
        manager.AbortEdit();
    }
}

TEST_F(LayerManager, CancelLeavesTheSavedDrawingAsItWasAndOkKeepsTheChanges) {
    const KtDbObjectId doomed = addLayer(*db, "Doomed");
    addLayer(*db, "Kept");
    const auto dir = std::filesystem::path(home.folder()) / "drawings";
    std::filesystem::create_directories(dir);
    // The drawing is saved before any session so that the cancel round has a file to compare
    // against.
    const std::string before = (dir / "before.dxf").string();
    ASSERT_EQ(db->saveAs(before), Morv::eOk);

    // Cancel runs first, so Doomed is still there when the OK round begins.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QmLayerPropManager manager(db);
        ASSERT_EQ(manager.BeginEdit(), Morv::eOk);
        manager.Refresh();
        manager.LoadFilters();
        const KtDbObjectId added = manager.NewLayer();
        ASSERT_FALSE(added.isNull());
        ASSERT_EQ(manager.SetCurrentLayer(added), Morv::eOk);
        manager.EnsureUsageData();
        // Usage data are made first so that the unused Doomed may be deleted.
        ASSERT_EQ(manager.DeleteLayer(doomed), Morv::eOk);
        if (ok)
            manager.CommitEdit();
        else
            manager.AbortEdit();
        // Both OK and Cancel end the session's transaction and leave the manager out of it.
        EXPECT_EQ(db->transactionManager()->numActiveTransactions(), 0);
        EXPECT_FALSE(manager.InTransaction());
        // The entries no longer carry the records the transaction closed.
        for (const QmLayerEntry* e : manager.GetEntries())
            EXPECT_EQ(e->record, nullptr);

        const std::string after = (dir / (ok ? "ok.dxf" : "cancel.dxf")).string();
        ASSERT_EQ(db->saveAs(after), Morv::eOk);
        if (!ok) {
            // The seed still moves on after an abort, so it is blanked before the files are
            // compared.
            EXPECT_EQ(withoutHandleSeed(fileText(after)), withoutHandleSeed(fileText(before)));
            EXPECT_TRUE(exists(doomed));
            EXPECT_FALSE(exists(added));
        } else {
            KtDbDatabase saved(false);
            ASSERT_EQ(saved.readDxfFile(after), Morv::eOk);
            KtDbLayerTable* table = nullptr;
            ASSERT_EQ(ktdbOpenObject(table, saved.layerTableId(), KtDb::kForRead), Morv::eOk);
            EXPECT_TRUE(table->has("Layer1"));
            EXPECT_FALSE(table->has("Doomed"));
            EXPECT_TRUE(table->has("Kept"));
            table->close();
            // The new layer, Layer1, was made current and is saved as $CLAYER.
            EXPECT_EQ(*saved.headerVar("$CLAYER"), "Layer1");
        }
    }
}

// The manager goes out of scope while still in its session. The transaction is expected to be gone
// and Layer1 never to reach the table.
TEST_F(LayerManager, AManagerLeftInItsSessionCancelsIt) {
    addLayer(*db, "A");
    {
        QmLayerPropManager manager(db);
        ASSERT_EQ(manager.BeginEdit(), Morv::eOk);
        manager.Refresh();
        ASSERT_FALSE(manager.NewLayer().isNull());
    }
    EXPECT_EQ(db->transactionManager()->numActiveTransactions(), 0);
    EXPECT_FALSE(
        read<KtDbLayerTable>(db->layerTableId(), [](auto* t) { return t->has("Layer1"); }));
}

} // namespace
