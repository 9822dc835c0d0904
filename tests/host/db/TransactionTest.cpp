#include "KtDbDatabase.h"
#include "KtDbDatabaseImpl.h"
#include "KtDbTransactionManager.h"

#include <gtest/gtest.h>

namespace {

KtDbObjectId addXrecordLike(KtDbDatabase& db, std::string_view text) {
    auto* o = new KtDbObject("XRECORD");
    o->tagsForWrite().append(100, "AcDbXrecord");
    o->tagsForWrite().append(1, text);
    KtDbObjectId id;
    EXPECT_EQ(db.addKtDbObject(id, o), Morv::eOk);
    o->close();
    return id;
}

std::string textOf(KtDbObjectId id) {
    KtDbObject* o = nullptr;
    EXPECT_EQ(ktdbOpenObject(o, id, KtDb::kForRead), Morv::eOk);
    std::string s(o->tags().stringOr(1, ""));
    o->close();
    return s;
}

void setText(KtDbTransactionManager* tm, KtDbObjectId id, std::string_view text) {
    KtDbObject* o = nullptr;
    ASSERT_EQ(tm->getObject(o, id, KtDb::kForWrite), Morv::eOk);
    o->tagsForWrite().set(static_cast<std::size_t>(o->tags().find(1)), text);
}

TEST(Transactions, AbortPutsBackChangedNewAndErasedObjects) {
    KtDbDatabase db(false);
    KtDbObjectId kept = addXrecordLike(db, "before");
    KtDbObjectId doomed = addXrecordLike(db, "doomed");
    KtDbTransactionManager* tm = db.transactionManager();
    tm->startTransaction();
    setText(tm, kept, "changed");
    KtDbObject* o = nullptr;
    ASSERT_EQ(tm->getObject(o, doomed, KtDb::kForWrite), Morv::eOk);
    ASSERT_EQ(o->erase(), Morv::eOk);
    KtDbObjectId created = addXrecordLike(db, "new");
    KtDbObject* reader = nullptr;
    EXPECT_EQ(ktdbOpenObject(reader, kept, KtDb::kForRead), Morv::eWasOpenForWrite)
        << "the transaction holds it open for write until it ends";
    ASSERT_EQ(tm->abortTransaction(), Morv::eOk);
    EXPECT_EQ(textOf(kept), "before");
    EXPECT_FALSE(doomed.isErased());
    EXPECT_TRUE(created.isErased());
}

TEST(Transactions, AnAbortedChangeLeavesAnUnmodifiedDrawingUnmodified) {
    KtDbDatabase db(false);
    KtDbObjectId a = addXrecordLike(db, "a0");
    KtDbTransactionManager* tm = db.transactionManager();
    db.setUnmodified();
    tm->startTransaction();
    setText(tm, a, "a1");
    tm->startTransaction();
    addXrecordLike(db, "new");
    EXPECT_EQ(tm->endTransaction(), Morv::eOk);
    EXPECT_TRUE(db.isModified());
    EXPECT_EQ(tm->abortTransaction(), Morv::eOk);
    EXPECT_FALSE(db.isModified());
    // A committed change stays a change.
    tm->startTransaction();
    setText(tm, a, "a2");
    EXPECT_EQ(tm->endTransaction(), Morv::eOk);
    EXPECT_TRUE(db.isModified());
}

TEST(Transactions, NestedCommitThenOuterAbortUndoesBoth) {
    KtDbDatabase db(false);
    KtDbObjectId a = addXrecordLike(db, "a0");
    KtDbTransactionManager* tm = db.transactionManager();
    tm->startTransaction();
    setText(tm, a, "a1");
    tm->startTransaction();
    setText(tm, a, "a2");
    EXPECT_EQ(tm->endTransaction(), Morv::eOk);
    EXPECT_EQ(tm->numActiveTransactions(), 1);
    EXPECT_EQ(tm->abortTransaction(), Morv::eOk);
    EXPECT_EQ(textOf(a), "a0");
}

TEST(Transactions, InnerAbortKeepsOuterChanges) {
    KtDbDatabase db(false);
    KtDbObjectId a = addXrecordLike(db, "a0");
    KtDbObjectId b = addXrecordLike(db, "b0");
    KtDbTransactionManager* tm = db.transactionManager();
    tm->startTransaction();
    setText(tm, a, "a1");
    tm->startTransaction();
    setText(tm, b, "b1");
    EXPECT_EQ(tm->abortTransaction(), Morv::eOk);
    EXPECT_EQ(tm->endTransaction(), Morv::eOk);
    EXPECT_EQ(textOf(a), "a1");
    EXPECT_EQ(textOf(b), "b0");
    EXPECT_EQ(tm->endTransaction(), Morv::eNotInTransaction);
}

TEST(Transactions, AbortPutsBackHeaderVariables) {
    KtDbDatabase db(false);
    db.setHeaderVar("$CLAYER", 8, "0");
    KtDbTransactionManager* tm = db.transactionManager();
    tm->startTransaction();
    db.setHeaderVar("$CLAYER", 8, "Walls");
    tm->startTransaction();
    db.setHeaderVar("$TILEMODE", 70, "0");
    EXPECT_EQ(tm->endTransaction(), Morv::eOk);
    EXPECT_EQ(tm->abortTransaction(), Morv::eOk);
    EXPECT_EQ(db.headerVar("$CLAYER").value_or(""), "0");
    EXPECT_FALSE(db.hasHeaderVar("$TILEMODE"));
}

TEST(Transactions, AReaderBesideTheTransactionLeavesTheObjectFreeAfterIt) {
    KtDbDatabase db(false);
    KtDbObjectId id = addXrecordLike(db, "x");
    KtDbTransactionManager* tm = db.transactionManager();
    for (bool readerFirst : {false, true}) {
        KtDbObject *held = nullptr, *reader = nullptr, *writer = nullptr;
        tm->startTransaction();
        if (readerFirst) {
            ASSERT_EQ(ktdbOpenObject(reader, id, KtDb::kForRead), Morv::eOk);
        }
        ASSERT_EQ(tm->getObject(held, id, KtDb::kForRead), Morv::eOk);
        if (!readerFirst) {
            ASSERT_EQ(ktdbOpenObject(reader, id, KtDb::kForRead), Morv::eOk);
        }
        reader->close();
        held->close(); // closing what the transaction holds changes nothing
        ASSERT_EQ(tm->endTransaction(), Morv::eOk);
        ASSERT_EQ(ktdbOpenObject(writer, id, KtDb::kForWrite), Morv::eOk) << readerFirst;
        writer->close();
    }
}

TEST(OpenConflicts, EachConflictHasItsStatus) {
    KtDbDatabase db(false);
    KtDbObjectId id = addXrecordLike(db, "x");
    KtDbObject *r = nullptr, *w = nullptr;
    ASSERT_EQ(ktdbOpenObject(r, id, KtDb::kForRead), Morv::eOk);
    EXPECT_EQ(ktdbOpenObject(w, id, KtDb::kForWrite), Morv::eWasOpenForRead);
    EXPECT_EQ(r->downgradeOpen(), Morv::eNotOpenForWrite);
    ASSERT_EQ(r->upgradeOpen(), Morv::eOk);
    EXPECT_EQ(ktdbOpenObject(w, id, KtDb::kForRead), Morv::eWasOpenForWrite);
    EXPECT_EQ(ktdbOpenObject(w, id, KtDb::kForWrite), Morv::eWasOpenForWrite);
    ASSERT_EQ(r->erase(), Morv::eOk);
    r->close();
    EXPECT_EQ(ktdbOpenObject(w, id, KtDb::kForRead), Morv::eWasErased);
    ASSERT_EQ(ktdbOpenObject(w, id, KtDb::kForNotify, true), Morv::eOk);
    EXPECT_EQ(ktdbOpenObject(r, id, KtDb::kForRead, true), Morv::eWasOpenForNotify);
    w->close();
    EXPECT_EQ(ktdbOpenObject(r, KtDbObjectId(), KtDb::kForRead), Morv::eNullObjectId);
    KtDbObjectId reserved;
    ASSERT_EQ(db.getKtDbObjectId(reserved, true, KtDbHandle(0x7777)), Morv::eOk);
    EXPECT_FALSE(reserved.isValid());
    EXPECT_EQ(ktdbOpenObject(r, reserved, KtDb::kForRead), Morv::eNullObjectId);
}

TEST(Handles, TextFormIsUpperCaseHexAndParsesStrictly) {
    char buf[17];
    EXPECT_TRUE(KtDbHandle(0x1AbCULL).getIntoAsciiBuffer(buf, sizeof buf));
    EXPECT_STREQ(buf, "1ABC");
    EXPECT_FALSE(KtDbHandle(0x1ABCULL).getIntoAsciiBuffer(buf, 4));
    std::uint64_t v = 0;
    EXPECT_TRUE(KtDbHandle::parse("ffffffffffffffff", v));
    EXPECT_EQ(v, ~0ULL);
    EXPECT_FALSE(KtDbHandle::parse("1G", v));
    EXPECT_FALSE(KtDbHandle::parse("", v));
    EXPECT_FALSE(KtDbHandle::parse("10000000000000000", v));
}

} // namespace
