// The layer palette in a main window as the host runs it: drawing events reach the palette
// only through the idle update, the busy list closes it to changes, its changes are undone
// like commands, and its place is kept in the palette file.

#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "DrawingBuilders.h"
#include "IMorvPalettePropManager.h"
#include "KtApDocManager.h"
#include "KtDbLayerTableRecord.h"
#include "KtEdEditorReactor.h"
#include "KtEdInput.h"
#include "KtEdSysVar.h"
#include "KtUiFrame.h"
#include "KtUiStyle.h"
#include "MorvUndoController.h"
#include "QmResourceIds.h"
#include "TempSettingsHome.h"
#include "controls/QmLayerListCtrl.h"
#include "controls/QmLayerListModel.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmLayerWindows.h"
#include "manager/QmLayerPropManager.h"
#include "managerdlg/QmLayerPropManagerDlg.h"
#include "palette/CMorvLayerPaletteSet.h"
#include "palette/QmLayerManagerWnd.h"
#include "palette/QmLayerPaletteFile.h"
#include "palette/QmLayerPaletteInstall.h"

#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace {

// Each test starts from a new document holding the layers "Walls" and "Doors", a shown main window
// set as the host frame, the palette objects installed, and the palette shown and filled by one
// idle pass. TearDown cleans up the module, clears the host frame and closes every document.
class LayerPalette : public ::testing::Test {
protected:
    void SetUp() override {
        QmLayerAppsModule& module = QmLayerAppsModule::instance();
        // The resource library is loaded with ASSERT, so a missing library ends SetUp before any
        // document or window is made; TearDown still runs.
        ASSERT_TRUE(module.loadResources(std::string(BRISKO_MODULE_DIR) + "/libQmLayerAppsRes.so"));
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        ASSERT_EQ(ktedSetVarInt("SHOWLAYERUSAGE", 0), kRtNorm);
        walls = addLayer(*db, "Walls");
        doors = addLayer(*db, "Doors");
        frame.resize(1200, 800);
        frame.show();
        // TearDown sets the frame back to nullptr before the fixture, and this window with it, is
        // destroyed.
        ktedSetMorvFrame(&frame);
        qmInstallLayerPaletteObjects();
        module.registerCommands();
        // Showing the palette here means each test body starts with a list that is already filled.
        showPalette();
    }
    void TearDown() override {
        QmLayerAppsModule::instance().cleanup();
        ktedSetMorvFrame(nullptr);
        ktDocManagerPtr()->closeAll();
    }

    // ASSERT_NE in a void helper only leaves the helper. A caller goes on after a failed check
    // unless it tests for fatal failures itself.
    void showPalette() {
        qmShowLayerPalette();
        ASSERT_NE(qmModulePaletteSet(), nullptr);
        idle();
    }
    // What the application does between bursts of events.
    static void idle() {
        QCoreApplication::processEvents();
        ktuiRunIdle();
    }
    // The window is looked up through the palette set on each call, so after a set is destroyed
    // and shown again the new window is reached.
    static QmLayerPropManagerDlg* dialog() { return qmModulePaletteSet()->window()->dialog(); }
    // Reads the palette manager's snapshot, which is its own copy of the layer states, not the
    // database. An erased layer gives nullptr once the idle pass has run.
    static const QmLayerRow* row(KtDbObjectId id) {
        return dialog()->Manager().Snapshot().find(id);
    }
    // True when the list model gives the layer a row index of zero or more; a layer that is not in
    // the list gives a negative row.
    static bool listed(KtDbObjectId id) {
        return dialog()->List()->layerModel().rowOfLayer(id) >= 0;
    }
    // Reads the record in the database, so a test can set it beside row() to see whether the
    // palette has caught up.
    static bool frozen(KtDbObjectId id) {
        return read<KtDbLayerTableRecord>(id, [](auto* l) { return l->isFrozen(); });
    }

    // Declared first, so it is built before the window and destroyed after everything else in the
    // fixture.
    TempSettingsHome home;
    QMainWindow frame;
    KtDbDatabase* db = nullptr;
    KtDbObjectId walls, doors;
};

} // namespace

TEST_F(LayerPalette, FollowsAFreezeMadeAtTheCommandLineAtTheNextIdleUpdate) {
    ASSERT_TRUE(listed(walls));
    ASSERT_FALSE(row(walls)->isFrozen());
    ASSERT_EQ(ktedCommand(kRtStr, "_-LAYER", kRtStr, "_Freeze", kRtStr, "Walls", kRtStr, "", 0),
              kRtNorm);
    // The freeze is in the database as soon as the command returns.
    ASSERT_TRUE(frozen(walls));
    // The reactors only took note; the window is untouched until the idle update.
    EXPECT_FALSE(row(walls)->isFrozen());
    idle();
    EXPECT_TRUE(row(walls)->isFrozen());
    EXPECT_FALSE(row(doors)->isFrozen());
    // pending() is zero once the idle pass has applied everything that was queued.
    EXPECT_EQ(qmModulePaletteSet()->paletteCore().pending(), 0u);
}

TEST_F(LayerPalette, NewLayersAppearAndErasedLayersLeaveTheList) {
    // Adding a layer without an idle pass leaves the list as it was.
    const KtDbObjectId roof = addLayer(*db, "Roof");
    EXPECT_FALSE(listed(roof));
    idle();
    EXPECT_TRUE(listed(roof));
    // change opens Doors for write and erases it. After idle, the layer is gone from both the list
    // model and the snapshot, while Walls stays.
    ASSERT_EQ(change<KtDbLayerTableRecord>(doors, [](auto* l) { return l->erase(); }), Morv::eOk);
    idle();
    EXPECT_FALSE(listed(doors));
    EXPECT_EQ(row(doors), nullptr);
    EXPECT_TRUE(listed(walls));
}

TEST_F(LayerPalette, AFilterMadeAtTheCommandLineReachesTheTree) {
    ASSERT_EQ(dialog()->Manager().FindFilter("Door layers"), nullptr);
    ASSERT_EQ(ktedCommand(kRtStr, "_-LAYERFILTER", kRtStr, "_Group", kRtStr, "Door layers", kRtStr,
                          "Doors", kRtStr, "", 0),
              kRtNorm);
    // pending() is a bit mask, so only the filters bit is tested here; the layout test below
    // compares the whole mask.
    EXPECT_TRUE(qmModulePaletteSet()->paletteCore().pending() & QmLayerPaletteCore::kFilters);
    idle();
    EXPECT_NE(dialog()->Manager().FindFilter("Door layers"), nullptr);
}

TEST_F(LayerPalette, FollowsTheCurrentDrawingWhileShownAndOnTheNextShowingWhenHidden) {
    KtApDocument* first = ktDocManagerPtr()->curDocument();
    KtApDocument* second = nullptr;
    ASSERT_EQ(ktDocManagerPtr()->newDocument(second), Morv::eOk);
    const KtDbObjectId stairs = addLayer(*second->database(), "Stairs");
    // A new document does not rebind the dialog at once; the switch to the second database waits
    // for the idle pass.
    EXPECT_EQ(dialog()->Database(), db);
    idle();
    EXPECT_EQ(dialog()->Database(), second->database());
    EXPECT_TRUE(listed(stairs));
    EXPECT_FALSE(listed(walls));

    // Hidden, it follows nothing until it is shown again.
    qmHideLayerPalette();
    EXPECT_FALSE(briskoMainAppService()->isLayerPaletteShown());
    ASSERT_EQ(ktDocManagerPtr()->activateDocument(first), Morv::eOk);
    idle();
    EXPECT_EQ(dialog()->Database(), second->database());
    // Showing the palette reads the current drawing at once, with no idle pass needed.
    qmShowLayerPalette();
    EXPECT_TRUE(briskoMainAppService()->isLayerPaletteShown());
    EXPECT_EQ(dialog()->Database(), db);
    EXPECT_TRUE(listed(walls));

    // A drawing that closes while shown leaves nothing of it in the window.
    ASSERT_EQ(ktDocManagerPtr()->activateDocument(second), Morv::eOk);
    idle();
    // Closing the current drawing leaves first as current, and the idle pass rebinds the dialog to
    // it.
    ASSERT_EQ(ktDocManagerPtr()->closeDocument(second), Morv::eOk);
    idle();
    EXPECT_EQ(dialog()->Database(), db);
}

TEST_F(LayerPalette, ALayoutSwitchRebindsWithTheLayoutsColumns) {
    ASSERT_TRUE(dialog()->IsModelSpace());
    ASSERT_EQ(ktedSetVarInt("TILEMODE", 0), kRtNorm);
    // Setting TILEMODE queues exactly one rebind and no other change.
    EXPECT_EQ(qmModulePaletteSet()->paletteCore().pending(), unsigned(QmLayerPaletteCore::kRebind));
    idle();
    EXPECT_FALSE(dialog()->IsModelSpace());
    EXPECT_TRUE(listed(walls));
    ASSERT_EQ(ktedSetVarInt("TILEMODE", 1), kRtNorm);
    idle();
    EXPECT_TRUE(dialog()->IsModelSpace());
}

TEST_F(LayerPalette, ABusyCommandRefusesChangesUntilItEndsAndLowerCaseNamesDoNotCount) {
    // The scope installs the scripted service for the length of the test, so the busy message is
    // recorded in requests() instead of being shown.
    BriskoScriptedUiService ui;
    BriskoUiServiceScope scope(&ui);
    const std::size_t before = dialog()->Manager().Snapshot().size();
    // While "ZOOM" runs, OnNewLayer asks for exactly one message with the busy text and caption
    // and adds no layer.
    ktedEditor()->fireCommandWillStart("ZOOM");
    dialog()->OnNewLayer();
    ASSERT_EQ(ui.requests().size(), 1u);
    EXPECT_EQ(ui.requests()[0].text, LoadModuleString(QmRes::kBusyMessage));
    EXPECT_EQ(ui.requests()[0].caption, LoadModuleString(QmRes::kBusyCaption));
    EXPECT_EQ(dialog()->Manager().Snapshot().size(), before);

    ktedEditor()->fireCommandEnded("ZOOM");
    // "ZOOM" has ended by now, so only the lower-case name is running. It does not make the
    // palette busy: no second message appears and one layer is added.
    ktedEditor()->fireCommandWillStart("zoom");
    dialog()->OnNewLayer();
    ktedEditor()->fireCommandEnded("zoom");
    EXPECT_EQ(ui.requests().size(), 1u);
    EXPECT_EQ(dialog()->Manager().Snapshot().size(), before + 1);
}

TEST_F(LayerPalette, UndoTakesBackAPaletteChangeAsOneStep) {
    MorvUndoController* undo = ktDocManagerPtr()->curDocument()->undoController();
    const int groups = undo->undoableCount();
    // RunCommand locks every layer as one undo group. The undoable count grows by exactly one, and
    // paletteEditDepth is back to zero once the call returns.
    ASSERT_TRUE(dialog()->RunCommand(QmManagerId::kAllLock));
    EXPECT_EQ(briskoMainAppService()->paletteEditDepth(), 0);
    ASSERT_EQ(undo->undoableCount(), groups + 1);
    idle();
    ASSERT_TRUE(row(walls)->isLocked());
    ASSERT_TRUE(row(doors)->isLocked());

    // A single _U takes back the whole group. The database is unlocked at once, but the rows
    // change only after the idle pass.
    ASSERT_EQ(ktedCommand(kRtStr, "_U", 0), kRtNorm);
    EXPECT_FALSE(read<KtDbLayerTableRecord>(walls, [](auto* l) { return l->isLocked(); }));
    idle();
    EXPECT_FALSE(row(walls)->isLocked());
    EXPECT_FALSE(row(doors)->isLocked());
}

// ---- The palette file ------------------------------------------------------------------------

TEST_F(LayerPalette, ThePlaceIsKeptInThePaletteFileAndItsAbsenceDocksLeft) {
    const QString path = qmLayerPaletteFilePath();
    CMorvLayerPaletteSet* set = qmModulePaletteSet();
    // Destroying the set writes its place to the palette file, which is why the file exists
    // afterwards.
    ASSERT_TRUE(set->dockTo(CJdUiPaletteSet::kDockBarRight));
    QmLayerAppsModule::instance().paletteSet().destroy();
    ASSERT_TRUE(QFile::exists(path));

    // Shown again, the new set reads the right bar back from the file.
    showPalette();
    EXPECT_EQ(qmModulePaletteSet()->dockBarId(), CJdUiPaletteSet::kDockBarRight);
    EXPECT_TRUE(qmModulePaletteSet()->isVisible());

    QmLayerAppsModule::instance().paletteSet().destroy();
    // With no file, the new set docks left.
    ASSERT_TRUE(QFile::remove(path));
    showPalette();
    EXPECT_EQ(qmModulePaletteSet()->dockBarId(), CJdUiPaletteSet::kDockBarLeft);
}

TEST_F(LayerPalette, ThePaletteElementIsFoundWhateverTheCaseOfItsNameAndBadFilesDockLeft) {
    const QString path = qmLayerPaletteFilePath();
    struct Case {
        const char* text;
        int bar;
    };
    // The first case nests the element inside another and writes its name in mixed case. The third
    // and fourth cases, and the text that is not XML, all end docked left.
    const Case cases[] = {
        {"<Workspace><layerPALETTE floating=\"0\" dockBar=\"59421\"/></Workspace>",
         CJdUiPaletteSet::kDockBarRight},
        {"<LayerPalette floating=\"0\" dockBar=\"59422\"/>", CJdUiPaletteSet::kDockBarBottom},
        {"<LayerPalette floating=\"0\" dockBar=\"12\"/>", CJdUiPaletteSet::kDockBarLeft},
        {"<OtherPalette floating=\"0\" dockBar=\"59421\"/>", CJdUiPaletteSet::kDockBarLeft},
        {"not xml <", CJdUiPaletteSet::kDockBarLeft},
    };
    for (const Case& c : cases) {
        // The set is destroyed before the file is written, because destroying it writes its own
        // place and would overwrite the case's text.
        QmLayerAppsModule::instance().paletteSet().destroy();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        showPalette();
        EXPECT_EQ(qmModulePaletteSet()->dockBarId(), c.bar) << c.text;
    }
    // What else the file holds stays when the palette writes its place back.
    QmLayerAppsModule::instance().paletteSet().destroy();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The last case wrote text that is not XML, yet the write-back still leaves a LayerPalette
    // element in the file.
    EXPECT_TRUE(text.contains("<LayerPalette")) << text.constData();
}

TEST_F(LayerPalette, AFloatingPlaceComesBackAndLayerCloseHidesIt) {
    CMorvLayerPaletteSet* set = qmModulePaletteSet();
    const QRect at(120, 90, 420, 360);
    set->floatAt(at);
    ASSERT_TRUE(set->isFloating());
    // The rect the set reports is kept, not the one asked for, and the set re-created from the
    // file must give back that same rect.
    const QRect kept = set->floatingRect();
    QmLayerAppsModule::instance().paletteSet().destroy();
    showPalette();
    set = qmModulePaletteSet();
    EXPECT_EQ(set->dockBarId(), CJdUiPaletteSet::kDockBarFloating);
    EXPECT_EQ(set->floatingRect(), kept);

    qmHideLayerPalette();
    EXPECT_FALSE(set->isVisible());
    // Hidden, it hears nothing of the drawing.
    ASSERT_EQ(ktedCommand(kRtStr, "_-LAYER", kRtStr, "_Freeze", kRtStr, "Walls", kRtStr, "", 0),
              kRtNorm);
    // While hidden, no change is queued, so pending() stays zero after the freeze.
    EXPECT_EQ(set->paletteCore().pending(), 0u);
    // Shown again, the same palette set reads the drawing afresh.
    qmShowLayerPalette();
    // qmShowLayerPalette reuses the set hidden above instead of making a new one, and the frozen
    // row is read without an idle pass.
    EXPECT_EQ(qmModulePaletteSet(), set);
    EXPECT_TRUE(set->isVisible());
    EXPECT_TRUE(row(walls)->isFrozen());
}

TEST_F(LayerPalette, TheWorkspaceManagerReadsAndSetsThePlace) {
    IMorvPalettePropManager* workspace = GetCuixManager();
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->paletteSetWindow(), qmModulePaletteSet());
    EXPECT_EQ(
        workspace->setState(1, 0, CJdUiPaletteSet::kDockBarRight, 0xFFFFFFFFu, -1, 320, 0, 0, 0),
        1);
    bool visible = false, rollup = true;
    int bar = 0, width = 0, height = 0, x = 0, y = 0;
    unsigned style = 0;
    // getState fills its out-parameters and returns 1; rollup, which starts as true, must come
    // back false.
    ASSERT_EQ(workspace->getState(visible, bar, style, rollup, width, height, x, y), 1);
    EXPECT_TRUE(visible);
    EXPECT_EQ(bar, CJdUiPaletteSet::kDockBarRight);
    EXPECT_EQ(style, 0xF001u);
    EXPECT_FALSE(rollup);

    EXPECT_EQ(workspace->setState(1, 0, CJdUiPaletteSet::kDockBarFloating, 0xFFFFFFFFu, 0, 100, 300,
                                  150, 140),
              1);
    ASSERT_EQ(workspace->getState(visible, bar, style, rollup, width, height, x, y), 1);
    EXPECT_EQ(bar, CJdUiPaletteSet::kDockBarFloating);
    EXPECT_EQ(width, 200); // never narrower
    EXPECT_EQ(height, 300);

    // A first argument of 0 leaves the palette hidden, as getState then reports.
    EXPECT_EQ(workspace->setState(0, 1, -1, 0, 0, 0, 0, 0, 0), 1);
    ASSERT_EQ(workspace->getState(visible, bar, style, rollup, width, height, x, y), 1);
    EXPECT_FALSE(visible);
}

TEST_F(LayerPalette, TheTitleFollowsTheHostsColourScheme) {
    KtUiStyleManager* styles = ktuiStyleManager();
    const KtUiStyleManager::ColorScheme before = styles->colorScheme();
    const QString title = QLatin1String(KtUiStyleManager::kToolPaletteTitle);
    for (KtUiStyleManager::ColorScheme scheme :
         {KtUiStyleManager::kDark, KtUiStyleManager::kLight}) {
        // For each scheme in turn, the set's style must equal the host's style for the tool
        // palette title.
        styles->setColorScheme(scheme);
        EXPECT_EQ(qmModulePaletteSet()->uiStyle(), styles->style(title)) << scheme;
    }
    styles->setColorScheme(before);
    // After the scheme is restored, MorvUpdateLayerMgrUIStyle is called, and the set must carry
    // the style of the restored scheme.
    MorvUpdateLayerMgrUIStyle();
    EXPECT_EQ(qmModulePaletteSet()->uiStyle(), styles->style(title));
}
