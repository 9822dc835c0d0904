/*
 * Tests the document manager: making, opening, saving and closing documents, how the current
 * document and the working database follow those actions, the events a manager reactor hears,
 * CLOSE's questions about saving, and nested document locks. Each test gets its own temporary
 * folder named from the process id and the test name. TearDown detaches the reactor, closes every
 * document and deletes the folder, so no document is left over for the next test. DocLog records
 * each event with the document's title and checks that the database still exists when the
 * document's destruction is announced.
 */
#include "BriskoSettings.h"
#include "EdFixture.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbLayerTableRecord.h"
#include "LayoutDrawing.h"
#include "TempSettingsHome.h"
#include "ktds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct DocLog : KtApDocManagerReactor {
    std::vector<std::string> log;
    void documentCreated(KtApDocument* d) override { log.push_back("created " + d->docTitle()); }
    void documentActivated(KtApDocument* d) override {
        log.push_back("activated " + d->docTitle());
    }
    void documentToBeDestroyed(KtApDocument* d) override {
        log.push_back("destroyed " + d->docTitle());
        // The drawing is still there while the reactors hear of it.
        EXPECT_NE(d->database(), nullptr);
    }
};

class Documents : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name make the folder different for each test and for each
        // test process.
        dir_ = fs::temp_directory_path() /
               ("brisko-doc-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        ktDocManagerPtr()->addReactor(&events_);
    }
    void TearDown() override {
        // The reactor is detached first, so the documents closed here are not logged.
        ktDocManagerPtr()->removeReactor(&events_);
        ktDocManagerPtr()->closeAll();
        fs::remove_all(dir_);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    TempSettingsHome settings_;
    fs::path dir_;
    DocLog events_;
};

bool hasLayer(KtDbDatabase* db, const char* name) {
    KtDbLayerTable* t = nullptr;
    EXPECT_EQ(ktdbOpenObject(t, db->layerTableId(), KtDb::kForRead), Morv::eOk);
    bool has = t->has(name);
    t->close();
    return has;
}

TEST_F(Documents, TheCurrentDocumentFollowsNewOpenAndCloseWithItsWorkingDatabase) {
    KtApDocManager* dm = ktDocManagerPtr();
    KtApDocument* first = nullptr;
    ASSERT_EQ(dm->newDocument(first), Morv::eOk);
    addLayer(*first->database(), "Walls");
    KtDbFileReport report;
    // A new drawing has no file name yet, so saveDocument refuses with eInvalidInput until
    // saveDocumentAs names it.
    ASSERT_EQ(dm->saveDocument(first, &report), Morv::eInvalidInput)
        << "a new drawing has no file to save to yet";
    ASSERT_EQ(dm->saveDocumentAs(first, path("walls.dxf")), Morv::eOk);
    EXPECT_EQ(first->docTitle(), "walls.dxf");

    KtApDocument* second = nullptr;
    // Given a path, newDocument copies the drawing's layers but leaves fileName empty.
    ASSERT_EQ(dm->newDocument(second, path("walls.dxf")), Morv::eOk);
    EXPECT_TRUE(hasLayer(second->database(), "Walls")) << "the template's layers come along";
    EXPECT_TRUE(second->fileName().empty()) << "saving must not overwrite the template";
    EXPECT_EQ(dm->curDocument(), second);
    EXPECT_EQ(ktdbWorkingDatabase(), second->database());

    KtApDocument* again = nullptr;
    // Opening a file that is already open returns the existing document and makes it current.
    ASSERT_EQ(dm->openDocument(again, path("walls.dxf")), Morv::eOk);
    EXPECT_EQ(again, first) << "an open drawing is made current, not read twice";
    EXPECT_EQ(ktdbWorkingDatabase(), first->database());

    const std::string secondTitle = second->docTitle();
    ASSERT_EQ(dm->closeDocument(first), Morv::eOk);
    EXPECT_EQ(dm->curDocument(), second);
    EXPECT_EQ(ktdbWorkingDatabase(), second->database());
    ASSERT_EQ(dm->closeDocument(second), Morv::eOk);
    EXPECT_EQ(dm->curDocument(), nullptr);
    EXPECT_EQ(ktdbWorkingDatabase(), nullptr);
    // Closing a document that is already closed returns eInvalidInput.
    EXPECT_EQ(dm->closeDocument(second), Morv::eInvalidInput);

    // The eight entries are two creations at 0 and 2, each title starting with "Drawing" before
    // any save, then walls.dxf activated again, walls.dxf destroyed with the second document
    // activated, and the second document destroyed; entries 1 and 3 are not checked.
    ASSERT_EQ(events_.log.size(), 8u);
    EXPECT_EQ(events_.log[0].rfind("created Drawing", 0), 0u);
    EXPECT_EQ(events_.log[2].rfind("created Drawing", 0), 0u);
    EXPECT_EQ(events_.log[4], "activated walls.dxf");
    EXPECT_EQ(events_.log[5], "destroyed walls.dxf");
    EXPECT_EQ(events_.log[6], "activated " + secondTitle);
    EXPECT_EQ(events_.log[7], "destroyed " + secondTitle);
}

TEST_F(Documents, AFailedOpenLeavesTheCurrentDocumentAlone) {
    KtApDocManager* dm = ktDocManagerPtr();
    KtApDocument* doc = nullptr;
    ASSERT_EQ(dm->newDocument(doc), Morv::eOk);
    KtApDocument* missing = nullptr;
    KtDbFileReport report;
    // A failed open leaves the out pointer null and puts a message in report.error.
    EXPECT_NE(dm->openDocument(missing, path("nothing.dxf"), &report), Morv::eOk);
    EXPECT_EQ(missing, nullptr);
    EXPECT_FALSE(report.error.empty());
    EXPECT_EQ(dm->curDocument(), doc);
    EXPECT_EQ(dm->documentCount(), 1);
}

// CLOSE asks about changes made since the drawing was read or saved, undo included, and a
// drawing without a file gets a name before it is saved.
TEST_F(Documents, CloseAsksOnlyAboutUnsavedChangesAndNamesANewDrawing) {
    KtApDocManager* dm = ktDocManagerPtr();
    CapturedOutput out;
    auto run = [](const std::string& script) {
        KtEdScriptSource src(script);
        return ktedRunInput(src);
    };
    // Reads the saved file into a separate database and returns false if the layer table or the
    // layer cannot be opened.
    auto frozen = [&](const char* file, const char* layer) {
        KtDbDatabase db(false);
        EXPECT_EQ(db.readDxfFile(path(file)), Morv::eOk);
        KtDbLayerTable* t = nullptr;
        KtDbLayerTableRecord* rec = nullptr;
        bool isFrozen = false;
        if (ktdbOpenObject(t, db.layerTableId(), KtDb::kForRead) == Morv::eOk) {
            if (t->getAt(layer, rec, KtDb::kForRead) == Morv::eOk) {
                isFrozen = rec->isFrozen();
                rec->close();
            }
            t->close();
        }
        return isFrozen;
    };

    KtApDocument* doc = nullptr;
    ASSERT_EQ(dm->newDocument(doc), Morv::eOk);
    EXPECT_FALSE(doc->database()->isModified()) << "a new drawing has nothing to save";
    // The blank line ends -LAYER, and SAVEAS names the drawing and saves it, which clears
    // isModified.
    run("-LAYER New Walls\n\nSAVEAS " + path("a.dxf") + "\n");
    EXPECT_FALSE(doc->database()->isModified());
    out.clear();
    EXPECT_EQ(run("CLOSE\n").failed, 0);
    EXPECT_EQ(out.text().find("Save changes"), std::string::npos) << "saved: nothing to ask";
    EXPECT_EQ(dm->documentCount(), 0);

    // Opened, changed and changed back by undo: still asked; No leaves the file as it was.
    ASSERT_EQ(run("OPEN " + path("a.dxf") + "\n").failed, 0);
    EXPECT_FALSE(dm->curDocument()->database()->isModified());
    out.clear();
    // Freezing and then undoing still counts as a change, so CLOSE asks, and No closes without
    // saving; the check of a.dxf below confirms the file was left as it was.
    run("-LAYER Freeze Walls\n\nU\nCLOSE\nNo\n");
    EXPECT_NE(out.text().find("Save changes to a.dxf?"), std::string::npos) << out.text();
    EXPECT_EQ(dm->documentCount(), 0);

    // A new drawing: Yes asks for a file name; no name keeps the drawing open.
    ASSERT_EQ(dm->newDocument(doc), Morv::eOk);
    // Yes asks for a file name, and the empty answer makes CLOSE fail, so the drawing stays open.
    KtEdRunReport r = run("-LAYER New Roof Freeze Roof\n\nCLOSE\nYes\n\n");
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(dm->documentCount(), 1);
    // Giving the name b.dxf saves the drawing and then closes it.
    r = run("CLOSE\nYes\n" + path("b.dxf") + "\n");
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(dm->documentCount(), 0);
    EXPECT_TRUE(frozen("b.dxf", "Roof"));
    EXPECT_FALSE(frozen("a.dxf", "Walls"));
}

TEST_F(Documents, LocksNestAndAreTakenOnlyWhenTheHostNeedsThem) {
    KtApDocument* doc = nullptr;
    ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
    {
        // The scope locks for writing by default. The inner read lock raises the count to 2 and
        // sets the mode to read, and leaving the inner scope returns the mode to write.
        KtApDocLockScope outer(doc);
        ASSERT_EQ(outer.status(), Morv::eOk);
        {
            KtApDocLockScope inner(doc, KtAp::kRead);
            EXPECT_EQ(doc->lockCount(), 2);
            EXPECT_EQ(doc->lockMode(), KtAp::kRead);
        }
        EXPECT_EQ(doc->lockMode(), KtAp::kWrite);
    }
    EXPECT_EQ(doc->lockCount(), 0);
    // Once both scopes have ended, no lock is held, so unlocking returns eInvalidInput.
    EXPECT_EQ(doc->unlockDocument(), Morv::eInvalidInput);

    // When the host says no lock is needed, the scope reports eOk without taking a lock. The
    // setting is turned back on before the null-document check, which fails with eNoDatabase.
    briskoHostServices()->setDocumentLockNeeded(false);
    {
        KtApDocLockScope scope(doc);
        EXPECT_EQ(scope.status(), Morv::eOk);
        EXPECT_EQ(doc->lockCount(), 0);
        EXPECT_EQ(doc->lockMode(), KtAp::kNotLocked);
    }
    briskoHostServices()->setDocumentLockNeeded(true);
    KtApDocLockScope none(nullptr);
    EXPECT_EQ(none.status(), Morv::eNoDatabase);
}

} // namespace
