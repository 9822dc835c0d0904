/*
 * Tests the undo controller of a newly created document: whole commands are undone and redone as
 * groups, marks set inside a command take back only the steps after them, a mark set between
 * commands stops undo, and database and editor reactors hear each undo and redo. The fixture
 * creates a document for each test, takes its database and the current undo controller, and closes
 * all documents afterwards. Its helpers freeze and read layers, and they wrap a body in
 * beginCommand and endCommand the way a command runs.
 */
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbDatabaseReactor.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbTransactionManager.h"
#include "KtEdEditorReactor.h"
#include "LayoutDrawing.h"
#include "MorvUndoController.h"
#include "TempSettingsHome.h"

#include <gtest/gtest.h>

namespace {

using Log = std::vector<std::string>;

class Undo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc_), Morv::eOk);
        db_ = doc_->database();
        undo_ = curDocUndoController();
        // Checks that the controller found through the current document is the one the document
        // holds, so the tests drive that document's own history.
        ASSERT_EQ(undo_, doc_->undoController());
    }
    void TearDown() override { ktDocManagerPtr()->closeAll(); }

    KtDbObjectId addLayer(const char* name) { return ::addLayer(*db_, name); }
    static void freeze(KtDbObjectId id, bool frozen = true) {
        KtDbLayerTableRecord* rec = nullptr;
        // ASSERT_EQ can be used here because the function returns void; on failure it returns
        // before rec is used.
        ASSERT_EQ(ktdbOpenObject(rec, id, KtDb::kForWrite), Morv::eOk);
        rec->setIsFrozen(frozen);
        rec->close();
    }
    static bool frozen(KtDbObjectId id) {
        KtDbLayerTableRecord* rec = nullptr;
        // EXPECT_EQ is used here because ASSERT macros cannot appear in a function that returns
        // bool.
        EXPECT_EQ(ktdbOpenObject(rec, id, KtDb::kForRead, true), Morv::eOk);
        bool f = rec->isFrozen();
        rec->close();
        return f;
    }
    // Runs body as one command, as the dispatcher does.
    template <class F> void command(const char* name, F&& body) {
        undo_->beginCommand(name);
        body();
        undo_->endCommand();
    }

    TempSettingsHome settings_;
    KtApDocument* doc_ = nullptr;
    KtDbDatabase* db_ = nullptr;
    MorvUndoController* undo_ = nullptr;
};

TEST_F(Undo, TakesBackAndPutsBackWholeCommandsWithTheirHeaderVariables) {
    KtDbObjectId walls = addLayer("Walls");
    command("FREEZE", [&] { freeze(walls); });
    KtDbObjectId doors;
    command("MAKE", [&] {
        doors = addLayer("Doors");
        ASSERT_EQ(db_->setClayer(doors), Morv::eOk);
    });
    command("NOTHING", [&] {
        freeze(walls, false);
        freeze(walls, true); // opened for write twice, left as it was
        db_->setClayer(doors);
    });
    EXPECT_EQ(undo_->undoableCount(), 2) << "a command that changed nothing is no group";
    EXPECT_EQ(undo_->undoableCommandName(0), "MAKE");

    // Two groups exist, FREEZE and MAKE. Undo takes back MAKE only, so Doors is erased and the
    // current layer returns to layer zero, while Walls stays frozen.
    EXPECT_EQ(undo_->undo(), 1);
    EXPECT_TRUE(doors.isErased()) << "the new layer is taken out again";
    EXPECT_EQ(db_->clayer(), db_->layerZero());
    EXPECT_TRUE(frozen(walls));
    // Five are asked for, but the call returns 1, the count actually undone, because only FREEZE
    // is left.
    EXPECT_EQ(undo_->undo(5), 1);
    EXPECT_FALSE(frozen(walls));
    EXPECT_EQ(undo_->undo(), 0);

    // Redo puts both groups back in their order, FREEZE then MAKE, including the current layer
    // setting.
    EXPECT_EQ(undo_->redo(2), 2);
    EXPECT_TRUE(frozen(walls));
    EXPECT_FALSE(doors.isErased());
    EXPECT_EQ(db_->clayer(), doors);

    // The undo leaves MAKE redoable until the new THAW command is recorded.
    undo_->undo();
    command("THAW", [&] { freeze(walls, false); });
    EXPECT_EQ(undo_->redoableCount(), 0) << "a new change ends what could be redone";
    EXPECT_EQ(undo_->redo(), 0);
}

TEST_F(Undo, MarksInsideACommandTakeBackTheLastStepsOnly) {
    KtDbObjectId a = addLayer("A"), b = addLayer("B"), c = addLayer("C");
    undo_->beginCommand("LAYFRZ");
    EXPECT_EQ(undo_->undoInCommand(-1, true), Morv::eInvalidInput) << "no mark yet";
    ASSERT_EQ(undo_->putSubCommandKnote(), Morv::eOk);
    freeze(a);
    ASSERT_EQ(undo_->putSubCommandKnote(), Morv::eOk);
    freeze(b);
    freeze(a, false); // a change after the second mark to an object changed before it
    EXPECT_EQ(undo_->subCommandKnoteCount(), 2);

    // Going back to the last mark takes back both freeze(b) and the later thaw of a, so a is
    // frozen again as it was at that mark, and one mark is left.
    ASSERT_EQ(undo_->undoInCommand(-1, true), Morv::eOk);
    EXPECT_EQ(undo_->subCommandKnoteCount(), 1);
    EXPECT_TRUE(frozen(a));
    EXPECT_FALSE(frozen(b));
    ASSERT_EQ(undo_->undoInCommand(-1, true), Morv::eOk);
    EXPECT_EQ(undo_->subCommandKnoteCount(), 0);
    EXPECT_FALSE(frozen(a));

    // After endCommand the group holds only what was still done, here freeze(c), so undo and redo
    // touch only c.
    ASSERT_EQ(undo_->putSubCommandKnote(), Morv::eOk);
    freeze(c);
    undo_->endCommand();
    EXPECT_EQ(undo_->subCommandKnoteCount(), 0);
    EXPECT_EQ(undo_->putSubCommandKnote(), Morv::eInvalidInput) << "marks live in commands";
    EXPECT_EQ(undo_->undo(), 1);
    EXPECT_FALSE(frozen(c));
    EXPECT_EQ(undo_->redo(), 1);
    EXPECT_TRUE(frozen(c));
    EXPECT_FALSE(frozen(a)) << "what was taken back inside the command stays taken back";
}

TEST_F(Undo, BackStopsAtTheLastMarkAndWithoutOneUndoesEverything) {
    KtDbObjectId a = addLayer("A"), b = addLayer("B"), c = addLayer("C");
    command("ONE", [&] { freeze(a); });
    // The mark sits between ONE and the two later commands.
    undo_->mark();
    command("TWO", [&] { freeze(b); });
    command("THREE", [&] { freeze(c); });
    EXPECT_TRUE(undo_->hasMark());
    EXPECT_EQ(undo_->undo(5), 2) << "undo stops at a mark";
    EXPECT_EQ(undo_->undo(), 0);
    EXPECT_EQ(undo_->redo(2), 2);
    // With the two commands redone, back() undoes them up to the mark and clears it. The next
    // back() finds no mark and takes back everything left, here ONE.
    EXPECT_EQ(undo_->back(), 2);
    EXPECT_FALSE(undo_->hasMark());
    EXPECT_TRUE(frozen(a));
    EXPECT_EQ(undo_->back(), 1);
    EXPECT_FALSE(frozen(a));
}

// Hears what undo does: object events with isUndoing, and variables it changes.
struct UndoListener : KtDbDatabaseReactor, KtEdEditorReactor {
    Log log;
    // Names layer records and shows any other object as "?", adding " undoing" when the event
    // comes from undo or redo.
    std::string what(const KtDbObject* o) {
        std::string name = "?";
        if (auto* rec = KtDbLayerTableRecord::cast(o))
            name = rec->name();
        return name + (o->isUndoing() ? " undoing" : "");
    }
    void objectModified(const KtDbDatabase*, const KtDbObject* o) override {
        // Only layer records are logged for modification, so events on other objects touched by
        // the command do not fill the log.
        if (KtDbLayerTableRecord::cast(o))
            log.push_back("modified " + what(o));
    }
    void objectUnAppended(const KtDbDatabase*, const KtDbObject* o) override {
        log.push_back("unappended " + what(o));
    }
    void objectReAppended(const KtDbDatabase*, const KtDbObject* o) override {
        log.push_back("reappended " + what(o));
    }
    void sysVarChanged(const char* name, bool ok) override {
        log.push_back(std::string("variable ") + name + (ok ? "" : " failed"));
    }
};

TEST_F(Undo, ReactorsHearEveryObjectUndoAndRedoPutBack) {
    KtDbObjectId walls = addLayer("Walls");
    UndoListener hear;
    db_->addReactor(&hear);
    ktedEditor()->addReactor(&hear);
    command("WORK", [&] {
        freeze(walls);
        ASSERT_EQ(db_->setClayer(addLayer("Doors")), Morv::eOk);
        // What an aborted transaction took back is not taken back (or reported) twice.
        db_->transactionManager()->startTransaction();
        addLayer("Dropped");
        db_->transactionManager()->abortTransaction();
    });
    hear.log.clear();
    // Undo reports the changes in reverse order: Doors, added last, is unappended before Walls is
    // modified, and the CLAYER variable comes after the object events. The aborted layer Dropped
    // never appears.
    undo_->undo();
    EXPECT_EQ(hear.log,
              (Log{"unappended Doors undoing", "modified Walls undoing", "variable CLAYER"}));
    hear.log.clear();
    // Redo reports in forward order and still flags each object as undoing.
    undo_->redo();
    EXPECT_EQ(hear.log,
              (Log{"modified Walls undoing", "reappended Doors undoing", "variable CLAYER"}));
    EXPECT_FALSE(undo_->isUndoing());
    ktedEditor()->removeReactor(&hear);
    db_->removeReactor(&hear);
}

} // namespace
