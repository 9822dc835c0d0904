/*
 * Checks how layer entries are made from records and how QmAutoLayerRecordPtr gets at the layer
 * record that an entry names. Records are opened either directly with ktdbOpenObject or through
 * the database's transaction manager. After each scope ends, isOpen reads the stub object's state
 * to show whether the pointer closed what it held. The pointer is expected to close only records
 * it opened itself, and to leave alone records it borrowed, found open or took through a
 * transaction. Where an entry cannot be opened, it holds nothing and reports a status code.
 */
#include "DrawingBuilders.h"
#include "KtDbDatabase.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtDbTransactionManager.h"
#include "layers/QmAutoLayerRecordPtr.h"
#include "layers/QmLayerEntry.h"

#include <gtest/gtest.h>

namespace {

// A drawing with the layers A and B, and entries for them that carry only their ids, as
// the palette keeps them.
class LayerAccess : public ::testing::Test {
protected:
    // SetUp runs before each test, so every test starts from a fresh drawing where a and b are the
    // ids of A and B.
    void SetUp() override {
        a = addLayer(db, "A");
        b = addLayer(db, "B");
    }

    // The entry carries no record pointer, so a QmAutoLayerRecordPtr built on it has to open the
    // layer by id. Tests set valid to 0 on a copy to see the refusal.
    static QmLayerEntry idEntry(KtDbObjectId id) {
        QmLayerEntry e;
        e.objectId = id;
        e.valid = 1;
        return e;
    }

    // Reads the read state of the stub object behind the id. The tests use it after a scope or a
    // transaction ends to see whether the record was closed.
    static bool isOpen(KtDbObjectId id) { return ktdbStubObject(id)->isReadEnabled(); }

    KtDbDatabase db;
    KtDbObjectId a, b;
};

TEST_F(LayerAccess, NoEntryForTheConstraintLayerInAnyCase) {
    QmLayerEntryList entries;
    // Both spellings are refused, so the constraint layer's name is matched without regard to
    // case.
    for (const char* name : {"*ADSK_CONSTRAINTS", "*adsk_Constraints"}) {
        KtDbLayerTableRecord constraints;
        ASSERT_EQ(constraints.setName(name), Morv::eOk);
        EXPECT_EQ(QmLayerEntry::fromRecord(&constraints), nullptr) << name;
        EXPECT_FALSE(qmAddEntryFor(entries, &constraints));
    }
    KtDbLayerTableRecord* l = nullptr;
    ASSERT_EQ(ktdbOpenObject(l, a, KtDb::kForRead), Morv::eOk);
    EXPECT_TRUE(qmAddEntryFor(entries, l));
    // Adding the same record a second time returns false, and the size check below confirms that
    // the list keeps one entry.
    EXPECT_FALSE(qmAddEntryFor(entries, l)); // one entry per layer
    EXPECT_TRUE(qmHasEntryFor(entries, l));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->objectId, a);
    // An entry made from an open record keeps the record pointer as well as the id, with valid set
    // to 1.
    EXPECT_EQ(entries[0]->record, l);
    EXPECT_EQ(entries[0]->valid, 1);
    // The test opened l itself and closes it; the entry only points at it.
    l->close();
}

TEST_F(LayerAccess, TransactionModeBorrowsTheRecordAndNeverClosesIt) {
    KtDbTransactionManager* tm = db.transactionManager();
    tm->startTransaction();
    KtDbLayerTableRecord* l = nullptr;
    ASSERT_EQ(tm->getObject(l, a, KtDb::kForRead), Morv::eOk);
    const auto entry = QmLayerEntry::fromRecord(l);
    {
        // With false, the pointer opens nothing now and borrows the record that the entry already
        // carries.
        QmAutoLayerRecordPtr p(entry.get(), false);
        EXPECT_EQ(p.status(), Morv::eOk);
        EXPECT_EQ(p.record(), l);
        EXPECT_EQ(p.objectId(), a);
        // Closing a borrowed record only drops it from the pointer, and the status becomes
        // eNullObjectId. A second close returns that same code.
        EXPECT_EQ(p.close(), Morv::eOk);
        EXPECT_EQ(p.record(), nullptr);
        EXPECT_EQ(p.status(), Morv::eNullObjectId);
        EXPECT_EQ(p.close(), Morv::eNullObjectId);
    }
    // The borrowed record stays open past the pointer's scope; only endTransaction closes it.
    EXPECT_TRUE(isOpen(a));
    EXPECT_EQ(tm->endTransaction(), Morv::eOk);
    EXPECT_FALSE(isOpen(a));
}

TEST_F(LayerAccess, DirectModeOpensAndClosesTheRecord) {
    const QmLayerEntry entry = idEntry(a);
    {
        // With true, the pointer opens the record by the entry's id. Because foundOpen is false,
        // its destructor closes the record again, which is checked after the scope.
        QmAutoLayerRecordPtr p(&entry, true);
        ASSERT_EQ(p.status(), Morv::eOk);
        EXPECT_EQ(p.record()->name(), "A");
        EXPECT_FALSE(p.foundOpen());
        EXPECT_TRUE(isOpen(a));
    }
    EXPECT_FALSE(isOpen(a));
}

TEST_F(LayerAccess, ARecordOpenElsewhereIsFoundOpenAndLeftOpen) {
    KtDbLayerTableRecord* writer = nullptr;
    ASSERT_EQ(ktdbOpenObject(writer, a, KtDb::kForWrite), Morv::eOk);
    const QmLayerEntry entry = idEntry(a);
    {
        QmAutoLayerRecordPtr p(&entry, true);
        EXPECT_EQ(p.status(), Morv::eOk);
        // The pointer returns the object that is already open for write and marks it foundOpen, so
        // it leaves the record open and still write-enabled.
        EXPECT_EQ(p.record(), writer);
        EXPECT_TRUE(p.foundOpen());
    }
    EXPECT_TRUE(writer->isWriteEnabled());
    writer->close();
}

TEST_F(LayerAccess, WhatCannotBeOpenedHoldsNothing) {
    // This is the id of the Continuous linetype, an object that exists but is not a layer, used
    // for the "not a layer" case.
    KtDbObjectId continuous;
    {
        KtDbLinetypeTable* t = nullptr;
        ASSERT_EQ(ktdbOpenObject(t, db.linetypeTableId(), KtDb::kForRead), Morv::eOk);
        ASSERT_EQ(t->getAt("Continuous", continuous), Morv::eOk);
        t->close();
    }
    // The id is A's but valid is 0, so any refusal comes from the flag and not from the id.
    QmLayerEntry invalid = idEntry(a);
    invalid.valid = 0;
    const QmLayerEntry nullId = idEntry(KtDbObjectId());
    const QmLayerEntry linetype = idEntry(continuous);
    // Every case must end with no record, and with a close that returns eNullObjectId. A null id
    // gives eInvalidId when it is opened now, but eNullObjectId when it is borrowed, because the
    // entry holds no record.
    const struct {
        const char* what;
        const QmLayerEntry* entry;
        bool openNow;
        Morv::ErrorStatus status;
    } cases[] = {
        {"no entry", nullptr, true, Morv::eNullObjectId},
        {"an invalid entry", &invalid, true, Morv::eNullObjectId},
        {"an invalid entry, borrowed", &invalid, false, Morv::eNullObjectId},
        {"a null id", &nullId, true, Morv::eInvalidId},
        {"a null id, borrowed: no record to borrow", &nullId, false, Morv::eNullObjectId},
        {"not a layer", &linetype, true, Morv::eNotThatKindOfClass},
    };
    for (const auto& c : cases) {
        QmAutoLayerRecordPtr p(c.entry, c.openNow);
        EXPECT_EQ(p.status(), c.status) << c.what;
        EXPECT_EQ(p.record(), nullptr) << c.what;
        EXPECT_EQ(p.close(), Morv::eNullObjectId) << c.what;
    }
    EXPECT_EQ(QmAutoLayerRecordPtr().status(), Morv::eNullObjectId);
    // The failed open of the linetype as a layer left it closed.
    EXPECT_FALSE(isOpen(continuous));
}

TEST_F(LayerAccess, AnErasedLayerOpensOnlyWhenErasedAreAllowed) {
    KtDbLayerTableRecord* l = nullptr;
    ASSERT_EQ(ktdbOpenObject(l, b, KtDb::kForWrite), Morv::eOk);
    ASSERT_EQ(l->erase(), Morv::eOk);
    l->close();
    const QmLayerEntry entry = idEntry(b);
    {
        // The plain constructor opens an erased record: the status is eOk and the record reports
        // isErased.
        QmAutoLayerRecordPtr p(&entry, true);
        EXPECT_EQ(p.status(), Morv::eOk);
        EXPECT_TRUE(p.record()->isErased());
    }
    // The LiveOnly tag refuses the erased layer with eNullObjectId and no record, and B is left
    // closed.
    QmAutoLayerRecordPtr live(&entry, true, QmAutoLayerRecordPtr::LiveOnly{});
    EXPECT_EQ(live.status(), Morv::eNullObjectId);
    EXPECT_EQ(live.record(), nullptr);
    EXPECT_FALSE(isOpen(b));
}

TEST_F(LayerAccess, ThroughATransactionTheRecordIsLeftToTheTransaction) {
    KtDbTransactionManager* tm = db.transactionManager();
    tm->startTransaction();
    const QmLayerEntry entry = idEntry(a);
    {
        // Opened through the transaction manager, the record is left to the transaction. It stays
        // open after the scope and closes at endTransaction.
        QmAutoLayerRecordPtr p(tm, &entry, true);
        EXPECT_EQ(p.status(), Morv::eOk);
        EXPECT_TRUE(p.viaTransaction());
    }
    EXPECT_TRUE(isOpen(a));
    EXPECT_EQ(tm->endTransaction(), Morv::eOk);
    EXPECT_FALSE(isOpen(a));
}

TEST_F(LayerAccess, APropertyIsWrittenToEveryLayerThatCanBeMadeWritable) {
    KtDbTransactionManager* tm = db.transactionManager();
    const KtDbObjectId c = addLayer(db, "C");
    // C is held by two readers: it cannot be upgraded and is passed over.
    KtDbLayerTableRecord* r1 = nullptr;
    KtDbLayerTableRecord* r2 = nullptr;
    // C is held by two readers before the transaction starts.
    ASSERT_EQ(ktdbOpenObject(r1, c, KtDb::kForRead), Morv::eOk);
    ASSERT_EQ(ktdbOpenObject(r2, c, KtDb::kForRead), Morv::eOk);
    QmLayerEntry invalid = idEntry(b);
    invalid.valid = 0;
    const QmLayerEntry ea = idEntry(a), eb = idEntry(b), ec = idEntry(c);

    tm->startTransaction();
    const int written =
        qmWriteLayerProperty(tm, {&ea, &invalid, &ec, &eb}, true, [](KtDbLayerTableRecord* l) {
            EXPECT_TRUE(l->isWriteEnabled()) << l->name();
            return l->setIsLocked(true);
        });
    // The transaction still holds A and B, which had to be upgraded for the setter: they are
    // back to read.
    for (KtDbObjectId id : {a, b}) {
        const KtDbObject* held = ktdbStubObject(id);
        EXPECT_TRUE(held->isReadEnabled());
        EXPECT_FALSE(held->isWriteEnabled());
    }
    EXPECT_EQ(tm->endTransaction(), Morv::eOk);
    // 2 counts the layers the setter wrote, A and B.
    EXPECT_EQ(written, 2);
    r1->close();
    r2->close();

    // The layers are reopened after the readers and the transaction are gone, to check that the
    // lock stayed on A and B and never reached C.
    for (const auto& [id, locked] : {std::pair{a, true}, std::pair{b, true}, std::pair{c, false}}) {
        KtDbLayerTableRecord* l = nullptr;
        ASSERT_EQ(ktdbOpenObject(l, id, KtDb::kForRead), Morv::eOk);
        EXPECT_EQ(l->isLocked(), locked) << l->name();
        l->close();
    }
}

} // namespace
