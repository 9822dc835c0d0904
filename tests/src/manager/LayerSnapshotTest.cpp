// The layer snapshot: what a row holds without opening its record, and a re-read that
// reports exactly the rows that changed, appeared or went, with row signals an item model
// can follow.

#include "KtDbLayoutManager.h"
#include "LayoutDrawing.h"
#include "ManagerFixture.h"
#include "layers/QmColorText.h"

namespace {

// Keeps its own copy of the row ids by the signals alone, as an item model would; any
// signal out of step with the snapshot shows as a difference.
class MirrorListener : public QmLayerSnapshotListener {
public:
    // The mirror starts from the rows the snapshot holds now.
    explicit MirrorListener(const QmLayerSnapshot& s) : s_(s) { reset(); }
    // first may equal ids.size() for an append at the end. The range is kept in pending so that
    // the matching done signal can be checked against it.
    void rowsAboutToBeInserted(std::size_t first, std::size_t last) override {
        EXPECT_LE(first, ids.size());
        EXPECT_LE(first, last);
        pending = {first, last};
    }
    // The new ids are read from the snapshot at their rows, so the snapshot must already hold them
    // when this signal comes.
    void rowsInserted(std::size_t first, std::size_t last) override {
        EXPECT_EQ(pending, (std::pair{first, last}));
        for (std::size_t i = first; i <= last; ++i)
            ids.insert(ids.begin() + static_cast<long>(i), s_.row(i).id());
        log.push_back("+" + std::to_string(first) + "-" + std::to_string(last));
    }
    // Removal is announced before the snapshot drops any row, so both sizes still match.
    void rowsAboutToBeRemoved(std::size_t first, std::size_t last) override {
        EXPECT_LT(last, ids.size());
        EXPECT_EQ(s_.size(), ids.size()); // nothing removed yet
        pending = {first, last};
    }
    void rowsRemoved(std::size_t first, std::size_t last) override {
        EXPECT_EQ(pending, (std::pair{first, last}));
        // The range is inclusive, so last + 1 is the end of the erase.
        ids.erase(ids.begin() + static_cast<long>(first),
                  ids.begin() + static_cast<long>(last) + 1);
        log.push_back("-" + std::to_string(first) + "-" + std::to_string(last));
    }
    // Changed rows only go into the log, for example "*3-3" for row 3.
    void rowsChanged(std::size_t first, std::size_t last) override {
        EXPECT_LT(last, ids.size());
        log.push_back("*" + std::to_string(first) + "-" + std::to_string(last));
    }
    void aboutToReset() override {}
    void reset() override {
        ids.clear();
        for (std::size_t i = 0; i < s_.size(); ++i)
            ids.push_back(s_.row(i).id());
    }
    // These are the snapshot's current ids, to compare with the ids the mirror built from signals
    // alone.
    std::vector<KtDbObjectId> snapshotIds() const {
        std::vector<KtDbObjectId> list;
        for (std::size_t i = 0; i < s_.size(); ++i)
            list.push_back(s_.row(i).id());
        return list;
    }

    std::vector<KtDbObjectId> ids;
    std::vector<std::string> log;
    std::pair<std::size_t, std::size_t> pending;

private:
    const QmLayerSnapshot& s_;
};

using LayerSnapshot = ManagerFixture;

TEST_F(LayerSnapshot, RereadReportsChangedAppearedAndGoneRowsInTableOrder) {
    addLayer(*db, "A");
    const KtDbObjectId a = addLayer(*db, "A2");
    const KtDbObjectId b = addLayer(*db, "B");
    const KtDbObjectId c = addLayer(*db, "C");
    const KtDbObjectId d = addLayer(*db, "D");
    // D is erased before the manager reads, so it has no row at the start.
    ASSERT_EQ(change<KtDbLayerTableRecord>(d, [](auto* l) { return l->erase(); }), Morv::eOk);
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "transaction");
        QmLayerPropManager manager(db);
        manager.SetDirectMode(direct);
        ASSERT_EQ(manager.BeginEdit(), Morv::eOk);
        manager.Refresh();
        MirrorListener mirror(manager.Snapshot());
        manager.Snapshot().setListener(&mirror);
        ASSERT_EQ(names(manager.Snapshot()), (std::vector<std::string>{"0", "A", "A2", "B", "C"}));

        // B turns red, C goes, D comes back at its place and E is new at the end.
        auto write = [&](KtDbObjectId id, auto&& f) {
            // Direct mode writes and closes at once. In transaction mode each write goes through
            // the session's transaction, and the record stays with it.
            if (direct)
                return change<KtDbLayerTableRecord>(id, f);
            KtDbLayerTableRecord* l = nullptr;
            Morv::ErrorStatus es =
                db->transactionManager()->getObject(l, id, KtDb::kForWrite, true);
            return es == Morv::eOk ? f(l) : es;
        };
        ASSERT_EQ(write(b, [](auto* l) { return l->setColorIndex(1); }), Morv::eOk);
        ASSERT_EQ(write(c, [](auto* l) { return l->erase(); }), Morv::eOk);
        if (direct)
            unerase(d);
        else
            ASSERT_EQ(write(d, [](auto* l) { return l->erase(false); }), Morv::eOk);
        KtDbObjectId e;
        if (direct) {
            e = addLayer(*db, "E");
        } else {
            KtDbLayerTable* t = nullptr;
            ASSERT_EQ(db->transactionManager()->getObject(t, db->layerTableId(), KtDb::kForWrite),
                      Morv::eOk);
            // The new record is added to the table and then handed to the transaction with
            // addNewlyCreatedDBRObject.
            auto* rec = new KtDbLayerTableRecord();
            ASSERT_EQ(rec->setName("E"), Morv::eOk);
            ASSERT_EQ(t->add(e, rec), Morv::eOk);
            db->transactionManager()->addNewlyCreatedDBRObject(rec);
        }

        // The ids are out of order and B is listed twice, yet the result is in table order with B
        // reported once. C leaves row 4 of 0, A, A2, B, C. D and E then take rows 4 and 5, and B
        // changes at row 3. The signals come as removal, insertion, change.
        const QmLayerSnapshotChanges changes = manager.Reread({e, a, b, c, d, b});
        EXPECT_EQ(changes.gone, (std::vector<KtDbObjectId>{c}));
        EXPECT_EQ(changes.goneRows, (std::vector<std::size_t>{4}));
        EXPECT_EQ(changes.appeared, (std::vector<KtDbObjectId>{d, e}));
        EXPECT_EQ(changes.appearedRows, (std::vector<std::size_t>{4, 5}));
        EXPECT_EQ(changes.changed, (std::vector<KtDbObjectId>{b}));
        EXPECT_EQ(changes.changedRows, (std::vector<std::size_t>{3}));
        EXPECT_EQ(mirror.log, (std::vector<std::string>{"-4-4", "+4-5", "*3-3"}));
        // The mirror followed the signals alone and ends with the snapshot's ids.
        EXPECT_EQ(mirror.ids, mirror.snapshotIds());
        EXPECT_EQ(names(manager.Snapshot()),
                  (std::vector<std::string>{"0", "A", "A2", "B", "D", "E"}));
        EXPECT_EQ(manager.Snapshot().find(b)->colorText(), "red");
        EXPECT_EQ(manager.Snapshot().indexOf(e), 5);
        EXPECT_EQ(manager.Snapshot().find(c), nullptr);

        // Read again with nothing changed: nothing to report.
        EXPECT_TRUE(manager.Reread({a, b, d, e}).empty());
        // The current layer moved: the old and the new current rows changed.
        ASSERT_EQ(db->setClayer(e), Morv::eOk);
        // Even with no ids given, the move of the current layer is picked up: layer 0 at row 0 and
        // E at row 5.
        const QmLayerSnapshotChanges current = manager.Reread({});
        EXPECT_EQ(current.changedRows, (std::vector<std::size_t>{0, 5}));
        EXPECT_TRUE(manager.Snapshot().row(5).isCurrent());
        EXPECT_FALSE(manager.Snapshot().row(0).isCurrent());
        ASSERT_EQ(db->setClayer(db->layerZero()), Morv::eOk);
        // The listener is detached before the mirror goes out of scope at the end of the round.
        manager.Snapshot().setListener(nullptr);
        if (direct) { // back as it was for the transaction round
            ASSERT_EQ(change<KtDbLayerTableRecord>(b, [](auto* l) { return l->setColorIndex(7); }),
                      Morv::eOk);
            unerase(c);
            ASSERT_EQ(change<KtDbLayerTableRecord>(d, [](auto* l) { return l->erase(); }),
                      Morv::eOk);
            // E is renamed before it is erased so that the next round's addLayer can use the name
            // E.
            ASSERT_EQ(change<KtDbLayerTableRecord>(e, [](auto* l) { return l->setName("E-old"); }),
                      Morv::eOk);
            ASSERT_EQ(change<KtDbLayerTableRecord>(e, [](auto* l) { return l->erase(); }),
                      Morv::eOk);
        } else {
            // The transaction round is undone by the abort.
            manager.AbortEdit();
        }
    }
}

TEST_F(LayerSnapshot, RowsHoldWhatTheListShows) {
    LayoutDrawing d(*db);
    ASSERT_EQ(change<KtDbLayerTableRecord>(d.doors,
                                           [](KtDbLayerTableRecord* l) {
                                               l->setIsOff(true);
                                               l->setIsLocked(true);
                                               l->setIsPlottable(false);
                                               l->setVPDFLT(true);
                                               l->setLineWeight(35);
                                               // The true color is set with a book name; the row is
                                               // expected to report the book as "BOOK".
                                               l->setTrueColor(0x102030, 1, "BOOK$DOOR");
                                               return l->setDescription("Doors and frames");
                                           }),
              Morv::eOk);
    KtDbLayoutManager layouts(db);
    // Layout1 is current with viewport 2, so the current-viewport freeze is read from viewport 2.
    ASSERT_EQ(layouts.setCurrentLayout("Layout1"), Morv::eOk);
    ASSERT_EQ(layouts.setCurrentViewportNumber(2), Morv::eOk);

    QmLayerPropManager manager(db);
    manager.SetDirectMode(true);
    manager.Refresh();
    const QmLayerRow& doors = *manager.Snapshot().find(d.doors);
    EXPECT_FALSE(doors.isOn());
    EXPECT_TRUE(doors.isLocked());
    EXPECT_FALSE(doors.isPlottable());
    // VPDFLT shows as frozen in new viewports, while the layer itself stays thawed.
    EXPECT_TRUE(doors.isFrozenInNewViewports());
    EXPECT_FALSE(doors.isFrozen());
    EXPECT_EQ(doors.lineWeight(), 35);
    EXPECT_EQ(doors.description(), "Doors and frames");
    const KtCmColor color = read<KtDbLayerTableRecord>(d.doors, [](auto* l) { return l->color(); });
    EXPECT_EQ(doors.color(), color);
    EXPECT_EQ(doors.color().bookName(), "BOOK");
    // The paint value and the text come from the same color that the record holds.
    EXPECT_EQ(doors.colorPaintValue(), qmColorToPaintValue(color));
    EXPECT_EQ(doors.colorText(), color.colorNameForDisplay());
    EXPECT_EQ(doors.linetypeName(),
              read<KtDbLayerTableRecord>(d.doors, [](auto* l) { return l->linetypeName(); }));
    // Viewport 2 freezes Furniture, viewport 3 (not current) Doors.
    EXPECT_TRUE(manager.Snapshot().find(d.furniture)->isFrozenInCurrentViewport());
    EXPECT_FALSE(doors.isFrozenInCurrentViewport());
    EXPECT_TRUE(manager.Snapshot().row(0).isCurrent());
    // Texts that layers share are kept once.
    EXPECT_EQ(&manager.Snapshot().find(d.walls)->linetypeName(),
              &manager.Snapshot().find(d.frames)->linetypeName());
}

} // namespace

namespace {

// The id index against a plain map, through growth and removals in every order: a removal
// must never hide an id that sits further along its probe run.
TEST(LayerIdIndex, FindsWhatWasSetAndNothingElseThroughGrowthAndRemovals) {
    // There are enough ids for the index to grow, and removals then leave gaps across many probe
    // runs.
    constexpr std::size_t kIds = 5000;
    // Only the addresses of the elements are used, as distinct non-null slots for the ids.
    std::vector<std::uint64_t> storage(kIds); // only the addresses are used, as slots
    auto id = [&](std::size_t i) { return KtDbObjectId(reinterpret_cast<KtDbSlot*>(&storage[i])); };
    QmLayerIdIndex index;
    std::unordered_map<std::size_t, std::uint32_t> expected;
    for (std::size_t i = 0; i < kIds; ++i) {
        // Each id gets i * 7, so every stored value can be checked against the map.
        index.set(id(i), static_cast<std::uint32_t>(i * 7));
        expected[i] = static_cast<std::uint32_t>(i * 7);
    }
    // insert refuses an id that is already present and the null id, while set overwrites.
    EXPECT_FALSE(index.insert(id(3), 1)); // already there
    EXPECT_FALSE(index.insert(KtDbObjectId(), 1));
    // 2654435761 mod 5000 is 761, which shares no factor with 5000, so the 1667 values of i give
    // distinct scattered ids. For example i = 3 removes id 2283.
    for (std::size_t i = 0; i < kIds; i += 3) {
        index.erase(id((i * 2654435761u) % kIds));
        expected.erase((i * 2654435761u) % kIds);
    }
    index.set(id(1), 42);
    expected[1] = 42;
    EXPECT_EQ(index.size(), expected.size());
    // Each of the 5000 ids must be found exactly when the map still has it, and with its value, so
    // no removal may hide a later id.
    for (std::size_t i = 0; i < kIds; ++i) {
        const std::uint32_t* found = index.find(id(i));
        auto it = expected.find(i);
        ASSERT_EQ(found != nullptr, it != expected.end()) << i;
        if (found) {
            EXPECT_EQ(*found, it->second) << i;
        }
    }
    // After clear the index holds nothing, not even id 1, which was set last.
    index.clear();
    EXPECT_FALSE(index.contains(id(1)));
}

} // namespace
