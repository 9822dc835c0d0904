/*
 * Exercises the transaction manager of KtDbDatabase and the open rules of ktdbOpenObject on small
 * XRECORD-like objects whose group 1 holds a text. Helpers add such an object, read its text back,
 * and change it either through tm->getObject or through a plain open. The tests start, end and
 * abort nested transactions and check what each level keeps or puts back: object text, erasure,
 * newly added objects, header variables and the modified flag. Further tests check which plain
 * opens a running transaction serves with its own object and which it refuses, the status of each
 * open conflict, and the text form of handles.
 */
#include "KtDbDatabase.h"
#include "KtDbDatabaseImpl.h"
#include "KtDbTransactionManager.h"

#include <gtest/gtest.h>

namespace {

// Builds the object from raw tags, a subclass marker then the text as group 1, and closes it after
// adding so later opens of the id meet no open copy; called inside a transaction it makes an
// object that an abort erases.
KtDbObjectId addXrecordLike(KtDbDatabase& db, std::string_view text) {
    auto* o = new KtDbObject("XRECORD");
    o->tagsForWrite().append(100, "AcDbXrecord");
    o->tagsForWrite().append(1, text);
    KtDbObjectId id;
    // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_EQ(db.addKtDbObject(id, o), Morv::eOk);
    o->close();
    return id;
}

// Opens plainly for read and closes again, so a check never leaves a reader behind that would
// refuse a later write; the text is copied into a std::string before the close, and stringOr gives
// "" when there is no group 1.
std::string textOf(KtDbObjectId id) {
    KtDbObject* o = nullptr;
    EXPECT_EQ(ktdbOpenObject(o, id, KtDb::kForRead), Morv::eOk);
    std::string s(o->tags().stringOr(1, ""));
    o->close();
    return s;
}

// Opens through the running transaction, which keeps the object and closes it when the transaction
// ends, so there is no close here; a failing ASSERT leaves only this helper, not the test.
void setText(KtDbTransactionManager* tm, KtDbObjectId id, std::string_view text) {
    KtDbObject* o = nullptr;
    ASSERT_EQ(tm->getObject(o, id, KtDb::kForWrite), Morv::eOk);
    // find gives the index of the first group 1 as a signed value; every object here comes from
    // addXrecordLike, so the group exists and the cast index is in range.
    o->tagsForWrite().set(static_cast<std::size_t>(o->tags().find(1)), text);
}

// A plain write open; inside a transaction that holds the object it goes through the transaction,
// and the loops use it to put the text back between rounds.
void setTextPlainly(KtDbObjectId id, std::string_view text) {
    KtDbObject* o = nullptr;
    ASSERT_EQ(ktdbOpenObject(o, id, KtDb::kForWrite), Morv::eOk);
    o->tagsForWrite().set(static_cast<std::size_t>(o->tags().find(1)), text);
    o->close();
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
    // Added while the transaction runs, so the abort must erase it again.
    KtDbObjectId created = addXrecordLike(db, "new");
    ASSERT_EQ(tm->abortTransaction(), Morv::eOk);
    EXPECT_EQ(textOf(kept), "before");
    EXPECT_FALSE(doomed.isErased());
    EXPECT_TRUE(created.isErased());
}

TEST(Transactions, AnAbortedChangeLeavesAnUnmodifiedDrawingUnmodified) {
    KtDbDatabase db(false);
    KtDbObjectId a = addXrecordLike(db, "a0");
    KtDbTransactionManager* tm = db.transactionManager();
    // Starting from an unmodified drawing makes the flag a clean measure of what the transactions
    // leave behind.
    db.setUnmodified();
    tm->startTransaction();
    setText(tm, a, "a1");
    tm->startTransaction();
    addXrecordLike(db, "new");
    EXPECT_EQ(tm->endTransaction(), Morv::eOk);
    // The inner commit alone marks the drawing modified; the outer abort must take that back,
    // because nothing of the outer level survives.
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
    // Committing the inner level hands its change to the outer one, so the outer abort undoes both
    // a2 and a1 back to a0.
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
    // The inner abort puts b back to b0 while a keeps the outer level's a1, which the outer commit
    // then keeps.
    EXPECT_EQ(tm->abortTransaction(), Morv::eOk);
    EXPECT_EQ(tm->endTransaction(), Morv::eOk);
    EXPECT_EQ(textOf(a), "a1");
    EXPECT_EQ(textOf(b), "b0");
    // With no level left, a further end is refused with eNotInTransaction rather than ignored.
    EXPECT_EQ(tm->endTransaction(), Morv::eNotInTransaction);
}

TEST(Transactions, AbortPutsBackHeaderVariables) {
    KtDbDatabase db(false);
    db.setHeaderVar("$CLAYER", 8, "0");
    KtDbTransactionManager* tm = db.transactionManager();
    tm->startTransaction();
    // $CLAYER existed before the transaction and must get its old value back; $TILEMODE is new in
    // a committed inner level and must be gone after the outer abort.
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
    // Both orders are tried, plain reader opened before or after the transaction's read, since
    // either could leave a read count behind.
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
        // A write open can only succeed if neither close left the object counted as open for read;
        // the message names the round that failed.
        ASSERT_EQ(ktdbOpenObject(writer, id, KtDb::kForWrite), Morv::eOk) << readerFirst;
        writer->close();
    }
}

// A caller that opens plainly what the running transaction holds gets the transaction's
// object: it reads the transaction's changes, writes as part of the transaction, and its close
// leaves the object held until the transaction ends.
TEST(Transactions, APlainOpenOfWhatTheTransactionHoldsGoesThroughIt) {
    KtDbDatabase db(false);
    KtDbObjectId id = addXrecordLike(db, "x0");
    KtDbTransactionManager* tm = db.transactionManager();
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "abort");
        KtDbObject *held = nullptr, *reader = nullptr, *writer = nullptr;
        tm->startTransaction();
        ASSERT_EQ(tm->getObject(held, id, KtDb::kForRead), Morv::eOk);
        // Held for read: a plain write makes the transaction's open writable.
        ASSERT_EQ(ktdbOpenObject(writer, id, KtDb::kForWrite), Morv::eOk);
        // The plain write open yields the very object the transaction holds, now made writable.
        EXPECT_EQ(writer, held);
        writer->tagsForWrite().set(static_cast<std::size_t>(writer->tags().find(1)), "x1");
        writer->close();
        // The plain close does not release it: the transaction still holds it write-enabled.
        EXPECT_TRUE(held->isWriteEnabled()) << "the transaction still holds it";
        // Held for write: a plain read sees the change, a second plain write is served too.
        ASSERT_EQ(ktdbOpenObject(reader, id, KtDb::kForRead), Morv::eOk);
        EXPECT_EQ(reader->tags().stringOr(1, ""), "x1");
        reader->close();
        ASSERT_EQ(ktdbOpenObject(writer, id, KtDb::kForWrite), Morv::eOk);
        writer->close();
        ASSERT_EQ(commit ? tm->endTransaction() : tm->abortTransaction(), Morv::eOk);
        // The held pointer is used only to check that ending or aborting closed the object.
        EXPECT_FALSE(held->isReadEnabled()) << "closed with the transaction";
        EXPECT_EQ(textOf(id), commit ? "x1" : "x0");
        // Puts the text back so the abort round starts from x0 like the commit round.
        setTextPlainly(id, "x0");
    }
}

TEST(Transactions, WhatMustStayRefusedInsideATransactionIsRefused) {
    KtDbDatabase db(false);
    KtDbObjectId id = addXrecordLike(db, "x");
    KtDbTransactionManager* tm = db.transactionManager();
    KtDbObject *before = nullptr, *held = nullptr, *w = nullptr;
    // A reader from before the transaction keeps the object from being written through it.
    ASSERT_EQ(ktdbOpenObject(before, id, KtDb::kForRead), Morv::eOk);
    tm->startTransaction();
    ASSERT_EQ(tm->getObject(held, id, KtDb::kForRead), Morv::eOk);
    // The reader opened before the transaction blocks a write both through a plain open and
    // through the transaction.
    EXPECT_EQ(ktdbOpenObject(w, id, KtDb::kForWrite), Morv::eWasOpenForRead);
    EXPECT_EQ(tm->getObject(w, id, KtDb::kForWrite), Morv::eWasOpenForRead);
    before->close();
    // Once that reader is closed the plain write goes through the transaction; w is not closed
    // here because the transaction closes it at its end.
    EXPECT_EQ(ktdbOpenObject(w, id, KtDb::kForWrite), Morv::eOk);
    ASSERT_EQ(tm->endTransaction(), Morv::eOk);
    // A plain read beside the transaction's read is the reader's own and outlives it.
    KtDbObject* reader = nullptr;
    tm->startTransaction();
    ASSERT_EQ(tm->getObject(held, id, KtDb::kForRead), Morv::eOk);
    ASSERT_EQ(ktdbOpenObject(reader, id, KtDb::kForRead), Morv::eOk);
    ASSERT_EQ(tm->endTransaction(), Morv::eOk);
    // The plain read opened during the transaction is the caller's own, so after the end it still
    // refuses a write until closed.
    EXPECT_EQ(ktdbOpenObject(w, id, KtDb::kForWrite), Morv::eWasOpenForRead);
    reader->close();
    // An object a caller opened plainly for write is not the transaction's: both are refused.
    KtDbObjectId other = addXrecordLike(db, "y");
    tm->startTransaction();
    KtDbObject* plain = nullptr;
    ASSERT_EQ(ktdbOpenObject(plain, other, KtDb::kForWrite), Morv::eOk);
    // An object opened plainly for write before the transaction reaches it is refused even for a
    // read through the transaction.
    EXPECT_EQ(tm->getObject(w, other, KtDb::kForRead), Morv::eWasOpenForWrite);
    EXPECT_EQ(ktdbOpenObject(w, other, KtDb::kForWrite), Morv::eWasOpenForWrite);
    plain->close();
    ASSERT_EQ(tm->endTransaction(), Morv::eOk);
}

// An inner transaction that is aborted puts back what it changed in an object that an outer
// one had already made writable, whether it was reached through the transaction or plainly.
TEST(Transactions, AnAbortedInnerLevelPutsBackAnObjectTheOuterHoldsForWrite) {
    KtDbDatabase db(false);
    KtDbObjectId a = addXrecordLike(db, "a0");
    KtDbTransactionManager* tm = db.transactionManager();
    // Both rounds make the inner change differently but must be undone alike by the inner abort.
    for (bool plainly : {false, true}) {
        SCOPED_TRACE(plainly ? "plain open" : "getObject");
        tm->startTransaction();
        setText(tm, a, "a1");
        tm->startTransaction();
        if (plainly)
            setTextPlainly(a, "a2");
        else
            setText(tm, a, "a2");
        EXPECT_EQ(textOf(a), "a2");
        ASSERT_EQ(tm->abortTransaction(), Morv::eOk);
        EXPECT_EQ(textOf(a), "a1");
        ASSERT_EQ(tm->endTransaction(), Morv::eOk);
        EXPECT_EQ(textOf(a), "a1");
        setTextPlainly(a, "a0");
    }
}

TEST(OpenConflicts, EachConflictHasItsStatus) {
    KtDbDatabase db(false);
    KtDbObjectId id = addXrecordLike(db, "x");
    KtDbObject *r = nullptr, *w = nullptr;
    ASSERT_EQ(ktdbOpenObject(r, id, KtDb::kForRead), Morv::eOk);
    EXPECT_EQ(ktdbOpenObject(w, id, KtDb::kForWrite), Morv::eWasOpenForRead);
    // A downgrade needs a write open, so on a reader it fails; the upgrade then succeeds because
    // this reader is the only opener.
    EXPECT_EQ(r->downgradeOpen(), Morv::eNotOpenForWrite);
    ASSERT_EQ(r->upgradeOpen(), Morv::eOk);
    // Once open for write, the object refuses further opens for read as well as for write.
    EXPECT_EQ(ktdbOpenObject(w, id, KtDb::kForRead), Morv::eWasOpenForWrite);
    EXPECT_EQ(ktdbOpenObject(w, id, KtDb::kForWrite), Morv::eWasOpenForWrite);
    ASSERT_EQ(r->erase(), Morv::eOk);
    r->close();
    EXPECT_EQ(ktdbOpenObject(w, id, KtDb::kForRead), Morv::eWasErased);
    // The last argument set to true lets an erased object be opened; the same open for read then
    // meets the notify open and is refused.
    ASSERT_EQ(ktdbOpenObject(w, id, KtDb::kForNotify, true), Morv::eOk);
    EXPECT_EQ(ktdbOpenObject(r, id, KtDb::kForRead, true), Morv::eWasOpenForNotify);
    w->close();
    EXPECT_EQ(ktdbOpenObject(r, KtDbObjectId(), KtDb::kForRead), Morv::eNullObjectId);
    KtDbObjectId reserved;
    // An id obtained for a handle with no object is not valid and opens like a null id.
    ASSERT_EQ(db.getKtDbObjectId(reserved, true, KtDbHandle(0x7777)), Morv::eOk);
    EXPECT_FALSE(reserved.isValid());
    EXPECT_EQ(ktdbOpenObject(r, reserved, KtDb::kForRead), Morv::eNullObjectId);
}

TEST(Handles, TextFormIsUpperCaseHexAndParsesStrictly) {
    char buf[17];
    // The literal's mixed case is only C++ spelling; the text comes out upper case, and 17 bytes
    // hold up to 16 hex digits of a 64-bit value plus the terminator.
    EXPECT_TRUE(KtDbHandle(0x1AbCULL).getIntoAsciiBuffer(buf, sizeof buf));
    EXPECT_STREQ(buf, "1ABC");
    // Four bytes cannot hold "1ABC" and its terminator, so the call fails instead of cutting the
    // text.
    EXPECT_FALSE(KtDbHandle(0x1ABCULL).getIntoAsciiBuffer(buf, 4));
    std::uint64_t v = 0;
    // Lower-case digits are accepted, up to the largest 64-bit value.
    EXPECT_TRUE(KtDbHandle::parse("ffffffffffffffff", v));
    EXPECT_EQ(v, ~0ULL);
    EXPECT_FALSE(KtDbHandle::parse("1G", v));
    EXPECT_FALSE(KtDbHandle::parse("", v));
    // Seventeen digits exceed 64 bits and are refused rather than wrapped.
    EXPECT_FALSE(KtDbHandle::parse("10000000000000000", v));
}

} // namespace
