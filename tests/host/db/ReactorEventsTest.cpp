/*
 * Checks the order in which database and object reactors are told of appends, opens,
 * modifications, erasures, closes and the database's goodbye. Recorder turns every callback into
 * one log line, so each test compares its whole log against an expected list. The helpers add an
 * XRECORD whose group 1 holds its name and open objects for write. Direct edits report at once.
 * Inside a transaction, an object's changes are held until the outermost transaction ends, and an
 * abort reports what it puts back before it closes objects.
 */
#include "KtDbDatabase.h"
#include "KtDbDatabaseReactor.h"
#include "KtDbObjectReactor.h"
#include "KtDbTransactionManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// addNamed stores the name in group 1, so any object that lacks it logs as "?".
std::string nameOf(const KtDbObject* o) {
    return std::string(o->tags().stringOr(1, "?"));
}

// Hears everything; attaches itself as the object reactor of whatever is appended, as a
// palette does, to show that a callback may attach reactors.
struct Recorder : KtDbDatabaseReactor, KtDbObjectReactor {
    Log log;
    // While this is true, every appended object gains the recorder as its object reactor, which is
    // why an add also logs the object's own modified and closed events.
    bool attachOnAppend = true;

    void objectAppended(const KtDbDatabase*, const KtDbObject* o) override {
        log.push_back("appended " + nameOf(o));
        // The callback receives a const object, so the const has to be cast away to attach.
        if (attachOnAppend)
            const_cast<KtDbObject*>(o)->addReactor(this);
    }
    void objectUnAppended(const KtDbDatabase*, const KtDbObject* o) override {
        log.push_back("unappended " + nameOf(o));
    }
    void objectReAppended(const KtDbDatabase*, const KtDbObject* o) override {
        log.push_back("reappended " + nameOf(o));
    }
    void objectModified(const KtDbDatabase*, const KtDbObject* o) override {
        log.push_back("db modified " + nameOf(o));
    }
    void objectErased(const KtDbDatabase*, const KtDbObject* o, bool e) override {
        log.push_back(std::string(e ? "db erased " : "db unerased ") + nameOf(o));
    }
    void goodbye(const KtDbDatabase*) override { log.push_back("goodbye"); }

    void openedForModify(const KtDbObject* o) override { log.push_back("open " + nameOf(o)); }
    void modified(const KtDbObject* o) override { log.push_back("modified " + nameOf(o)); }
    void objectClosed(const KtDbObject* o) override { log.push_back("closed " + nameOf(o)); }
    void erased(const KtDbObject* o, bool e) override {
        log.push_back(std::string(e ? "erased " : "unerased ") + nameOf(o));
    }
};

// The close right after the add produces the "modified", "db modified" and "closed" entries seen
// after "appended". If the add fails, the failure is recorded and the test goes on with the
// returned id.
KtDbObjectId addNamed(KtDbDatabase& db, std::string_view name) {
    auto* o = new KtDbObject("XRECORD");
    o->tagsForWrite().append(100, "AcDbXrecord");
    o->tagsForWrite().append(1, name);
    KtDbObjectId id;
    EXPECT_EQ(db.addKtDbObject(id, o), Morv::eOk);
    o->close();
    return id;
}

KtDbObject* openForWrite(KtDbObjectId id) {
    KtDbObject* o = nullptr;
    // A failed open is recorded without stopping the test and leaves the pointer null.
    EXPECT_EQ(ktdbOpenObject(o, id, KtDb::kForWrite, true, nullptr), Morv::eOk);
    return o;
}

void setTail(KtDbObject* o, std::string_view value) {
    o->tagsForWrite().append(70, value);
}

TEST(Reactors, DirectEditsReportAppendModifyAndEraseInTheOrderTheyHappen) {
    Recorder r; // outlives the database, which says goodbye to it
    KtDbDatabase db(false);
    db.addReactor(&r);
    // The expected log holds each event once, so a second add of the same reactor changes nothing.
    db.addReactor(&r); // kept once
    KtDbObjectId a = addNamed(db, "a");

    KtDbObject* o = nullptr;
    ASSERT_EQ(ktdbOpenObject(o, a, KtDb::kForRead), Morv::eOk);
    o->close();
    o = openForWrite(a);
    setTail(o, "1");
    o->close();
    ASSERT_EQ(ktdbOpenObject(o, a, KtDb::kForRead), Morv::eOk);
    // An upgrade followed by a downgrade logs the same open, modified and closed sequence as a
    // plain open for write.
    ASSERT_EQ(o->upgradeOpen(), Morv::eOk);
    ASSERT_EQ(o->downgradeOpen(), Morv::eOk);
    o->close();
    o = openForWrite(a);
    ASSERT_EQ(o->erase(), Morv::eOk);
    // Erasing with false undoes the erase. Both steps report before the single modification
    // reported on close.
    ASSERT_EQ(o->erase(false), Morv::eOk);
    o->close();

    EXPECT_EQ(r.log, (Log{"appended a",    "modified a", "db modified a", "closed a", // the add
                          "closed a",                                                 // read
                          "open a",        "modified a", "db modified a", "closed a", // write
                          "open a",        "modified a", "db modified a", "closed a", // up/down
                          "open a",        "erased a",   "db erased a",   "unerased a",
                          "db unerased a", "modified a", "db modified a", "closed a"}));
}

TEST(Reactors, CommittedTransactionReportsChangesWhenItEnds) {
    Recorder r;
    KtDbDatabase db(false);
    KtDbObjectId a = addNamed(db, "a");
    // The reactor is attached after the add, so the add is not heard and the object needs its
    // reactor attached by hand.
    db.addReactor(&r);
    KtDbObject* o = openForWrite(a);
    o->addReactor(&r);
    o->close();
    r.log.clear();

    KtDbTransactionManager* tm = db.transactionManager();
    tm->startTransaction();
    ASSERT_EQ(tm->getObject(o, a, KtDb::kForWrite), Morv::eOk);
    setTail(o, "1");
    // This close is not reported. The object's events wait for the outermost endTransaction.
    o->close(); // the transaction keeps it open
    tm->startTransaction();
    // The add inside the nested transaction is still reported at once, as the first expected log
    // shows.
    addNamed(db, "b");
    ASSERT_EQ(tm->endTransaction(), Morv::eOk);
    EXPECT_EQ(r.log, (Log{"open a", "appended b", "modified b", "db modified b", "closed b"}))
        << "nothing of a is reported before the outermost transaction ends";
    r.log.clear();
    ASSERT_EQ(tm->endTransaction(), Morv::eOk);
    EXPECT_EQ(r.log, (Log{"modified a", "db modified a", "closed a"}));
}

TEST(Reactors, AbortedTransactionReportsWhatItPutsBackAndNoModificationOnClose) {
    Recorder r;
    KtDbDatabase db(false);
    KtDbObjectId changed = addNamed(db, "changed");
    KtDbObjectId doomed = addNamed(db, "doomed");
    db.addReactor(&r);
    for (KtDbObjectId id : {changed, doomed}) {
        KtDbObject* o = openForWrite(id);
        o->addReactor(&r);
        o->close();
    }
    r.log.clear();

    KtDbTransactionManager* tm = db.transactionManager();
    tm->startTransaction();
    KtDbObject* o = nullptr;
    ASSERT_EQ(tm->getObject(o, changed, KtDb::kForWrite), Morv::eOk);
    setTail(o, "1");
    ASSERT_EQ(tm->getObject(o, doomed, KtDb::kForWrite), Morv::eOk);
    ASSERT_EQ(o->erase(), Morv::eOk);
    auto* fresh = new KtDbObject("XRECORD");
    fresh->tagsForWrite().append(1, "fresh");
    KtDbObjectId freshId;
    ASSERT_EQ(db.addKtDbObject(freshId, fresh), Morv::eOk);
    // Because the transaction knows of it, the abort unappends the object and erases its id.
    ASSERT_EQ(tm->addNewlyCreatedDBRObject(fresh), Morv::eOk);
    r.log.clear();

    ASSERT_EQ(tm->abortTransaction(), Morv::eOk);
    // Put back newest first; then the transaction closes what it had open.
    EXPECT_EQ(r.log,
              (Log{"unappended fresh", "unerased doomed", "db unerased doomed", "modified changed",
                   "db modified changed", "closed changed", "closed doomed", "closed fresh"}));
    EXPECT_TRUE(freshId.isErased());
}

TEST(Reactors, RemovedReactorsHearNothingAndTheDatabaseSaysGoodbye) {
    Recorder r;
    {
        KtDbDatabase db(false);
        db.addReactor(&r);
        KtDbObjectId a = addNamed(db, "a");
        KtDbObject* o = openForWrite(a);
        // Once removed from the object, the reactor still hears "db modified" through the database
        // but no longer hears the object's own close.
        o->removeReactor(&r);
        o->close();
        EXPECT_EQ(r.log, (Log{"appended a", "modified a", "db modified a", "closed a", "open a",
                              "db modified a"}));
        r.log.clear();
        db.removeReactor(&r);
        addNamed(db, "b");
        EXPECT_TRUE(r.log.empty());
        // The reactor is attached again so that the database's destruction at the end of the block
        // sends it "goodbye".
        db.addReactor(&r);
        r.log.clear();
    }
    EXPECT_EQ(r.log, (Log{"goodbye"}));
}

} // namespace
