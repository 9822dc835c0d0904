// The palette edit scope of the host application service: a change made in a palette
// between commands is one undo group; inside a running command it joins that command.

#include "BriskoSettings.h"
#include "DrawingBuilders.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbLayerTableRecord.h"
#include "MorvUndoController.h"
#include "TempSettingsHome.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a new document holding a layer Walls, plus that document's undo controller;
// TearDown closes every document, so the next test starts without one.
class PaletteEdit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        walls = addLayer(*doc->database(), "Walls");
        undo = doc->undoController();
    }
    void TearDown() override { ktDocManagerPtr()->closeAll(); }
    void lock(bool on) {
        // Locks or unlocks Walls through change, which must report eOk; this is the edit the tests
        // wrap in palette edits.
        ASSERT_EQ(change<KtDbLayerTableRecord>(walls, [on](auto* l) { return l->setIsLocked(on); }),
                  Morv::eOk);
    }
    bool locked() const {
        return read<KtDbLayerTableRecord>(walls, [](auto* l) { return l->isLocked(); });
    }

    TempSettingsHome home;
    // All palette edit calls go through this one host service, which holds the depth and the open
    // marks.
    BriskoHostServices* host = briskoMainAppService();
    KtApDocument* doc = nullptr;
    MorvUndoController* undo = nullptr;
    KtDbObjectId walls;
};

} // namespace

TEST_F(PaletteEdit, EachPaletteChangeIsOneStepOfUndo) {
    // Counts are compared with before, so steps left by creating the document and the layer do not
    // matter.
    const int before = undo->undoableCount();
    ASSERT_TRUE(host->beginPaletteEdit());
    // The first mark inside a begun edit is 1, and ending it by that number leaves no mark open.
    const long mark = host->markPaletteEdit();
    EXPECT_EQ(mark, 1);
    EXPECT_EQ(host->openPaletteEditMarks(), 1);
    lock(true);
    host->endPaletteEditMark(mark);
    EXPECT_EQ(host->openPaletteEditMarks(), 0);
    host->endPaletteEdit();
    EXPECT_EQ(host->paletteEditDepth(), 0);
    ASSERT_EQ(undo->undoableCount(), before + 1);
    // The step takes the name LAYER from the change, not from any command, and undoing it unlocks
    // Walls again.
    EXPECT_EQ(undo->undoableCommandName(0), "LAYER");
    EXPECT_EQ(undo->undo(), 1);
    EXPECT_FALSE(locked());

    // A palette edit that changed nothing leaves no step behind.
    ASSERT_TRUE(host->beginPaletteEdit());
    host->endPaletteEdit();
    EXPECT_EQ(undo->undoableCount(), before);
}

TEST_F(PaletteEdit, InsideARunningCommandTheChangeJoinsTheCommand) {
    const int before = undo->undoableCount();
    undo->beginCommand("LINE");
    ASSERT_TRUE(host->beginPaletteEdit());
    lock(true);
    // Ending the palette edit leaves the command running; the lock joins the LINE step, so only
    // one step is added.
    host->endPaletteEdit();
    EXPECT_TRUE(undo->inCommand());
    undo->endCommand();
    ASSERT_EQ(undo->undoableCount(), before + 1);
    EXPECT_EQ(undo->undoableCommandName(0), "LINE");
}

TEST_F(PaletteEdit, WithoutADrawingNothingBeginsAndMarksAreRefused) {
    ktDocManagerPtr()->closeAll();
    EXPECT_FALSE(host->beginPaletteEdit());
    // Without a document, begin returns false and a mark is 0; ending mark 1 and ending an edit
    // that never began change neither count.
    EXPECT_EQ(host->markPaletteEdit(), 0);
    host->endPaletteEditMark(1);
    host->endPaletteEdit(); // without a begin: nothing
    EXPECT_EQ(host->paletteEditDepth(), 0);
    EXPECT_EQ(host->openPaletteEditMarks(), 0);
}
