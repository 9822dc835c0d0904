// The Layer Properties Manager window shown offscreen over a drawing in a document: OK and
// Cancel of the modal window over a set of edits (the saved drawing changed, or byte for
// byte as before), the column sets and window settings it keeps, where it opens, the tree's
// context menu for each kind of filter, and delete with its refusal count.

#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "DialogDriver.h"
#include "DrawingBuilders.h"
#include "KtApDocManager.h"
#include "KtDbLayerStateManager.h"
#include "KtEdSysVar.h"
#include "KtLyLayerFilterManager.h"
#include "KtUiFrame.h"
#include "QmLayerStateManDlg/CQmLayerStateListCtrl.h"
#include "QmLayerStateManDlg/CQmLayerStateManWindow.h"
#include "QmResourceIds.h"
#include "TempSettingsHome.h"
#include "controls/QmLayerListCtrl.h"
#include "filtertree/CQmUiTreeCtrl.h"
#include "filtertree/QmFilterTreeCore.h"
#include "frame/QmLayerAppsModule.h"
#include "manager/QmLayerPropManager.h"
#include "managerdlg/QmLayerPropManagerDlg.h"
#include "statedialogs/CQmSaveLayerStateDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Reads the whole file as raw bytes, in binary mode so no newline translation can hide a
// difference. If the file cannot be opened, nothing is extracted and the result is an empty
// string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The saved text without the value of $HANDSEED: the host's transaction abort takes back
// every object but not the handles they used, so the seed alone may stand higher.
std::string withoutHandseed(std::string text) {
    // The variable's name is followed by its group-code line, so the seed's value starts right
    // after this 14-character marker ("$HANDSEED" is 9 characters, plus "\n", "  5" and "\n").
    // Erasing up to the next newline leaves an empty value line. When the marker is absent, the
    // text comes back unchanged.
    const std::size_t at = text.find("$HANDSEED\n  5\n");
    if (at != std::string::npos) {
        const std::size_t value = at + 14;
        text.erase(value, text.find('\n', value) - value);
    }
    return text;
}

// Each test gets a new document whose layers are 0, A, B and C. It also gets a temporary settings
// home, so stored widths and rectangles do not leak from one test to the next. A scripted UI
// service records message boxes instead of showing them.
struct LayerManagerDlg : ::testing::Test {
    void SetUp() override {
        // The window's strings and menus come from this resource module, so it must be loaded
        // before any window is built. A failed load ends the test before a document exists.
        ASSERT_TRUE(QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                                "/libQmLayerAppsRes.so"));
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        a = addLayer(*db, "A");
        b = addLayer(*db, "B");
        c = addLayer(*db, "C");
    }
    void TearDown() override {
        // The window is destroyed before the documents are closed, so it never outlives the
        // drawing it was built over.
        dlg.reset();
        ktDocManagerPtr()->closeAll();
    }

    QmLayerPropManagerDlg& open() {
        // Assigning a new window destroys any earlier one first. The window is shown non-modally,
        // so tests drive it directly and end it with accept or reject.
        dlg = std::make_unique<QmLayerPropManagerDlg>(db);
        dlg->show();
        return *dlg;
    }
    std::string save(const char* name) {
        const std::string path = home.folder() + "/" + name;
        // A failed save is only an expectation, so the test goes on and compares whatever the file
        // then holds.
        EXPECT_EQ(db->saveAs(path), Morv::eOk);
        return path;
    }
    // The result is -1 when the layer is not listed; the tests use this to recognise deleted
    // layers.
    int rowOf(KtDbObjectId id) { return dlg->List()->layerModel().rowOfLayer(id); }
    void select(std::initializer_list<KtDbObjectId> ids) {
        QmLayerListCtrl* list = dlg->List();
        // The selection is replaced, not extended. A layer that is not listed fails the ASSERT,
        // which ends only this helper, not the calling test.
        list->clearSelection();
        for (const KtDbObjectId id : ids) {
            const int row = rowOf(id);
            ASSERT_GE(row, 0);
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    static bool exists(KtDbDatabase* d, const char* name) {
        KtDbLayerTable* table = nullptr;
        // A layer table that cannot be opened counts as "not there". The table is closed before
        // returning on the success path.
        if (ktdbOpenObject(table, d->layerTableId(), KtDb::kForRead) != Morv::eOk)
            return false;
        const bool has = table->has(name);
        table->close();
        return has;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        // Only message-box requests are kept, in the order the service received them.
        for (const auto& r : service.requests())
            if (r.kind == BriskoScriptedUiService::Kind::MessageBox)
                out.push_back(r.text);
        return out;
    }
    // The edits of the OK and Cancel test: a new layer, C deleted, every listed layer
    // frozen (B and the new one; 0 is current), a new group filter, the invert box ticked.
    void makeEdits() {
        // The new layer is named Layer1 by the window; the OK and Cancel tests look for that name.
        ASSERT_TRUE(dlg->RunCommand(QmManagerId::kNewLayer));
        select({c});
        // Delete acts on the list's current selection, so C is selected first.
        dlg->RunCommand(QmManagerId::kDeleteLayers);
        dlg->RunCommand(QmManagerId::kAllFreeze);
        dlg->RunCommand(QmManagerId::kNewGroupFilter);
        // Lets posted events run before the tests read the list or the tree.
        QApplication::processEvents();
    }

    // Members are destroyed in reverse order. The settings home outlives the service, its scope
    // and the window, and the scope installs the service for the fixture's whole lifetime.
    TempSettingsHome home;
    BriskoScriptedUiService service;
    BriskoUiServiceScope serviceScope{&service};
    KtDbDatabase* db = nullptr;
    KtDbObjectId a, b, c;
    std::unique_ptr<QmLayerPropManagerDlg> dlg;
};

TEST_F(LayerManagerDlg, CancelLeavesTheSavedDrawingByteForByteAsItWas) {
    const std::string before = fileBytes(save("before.dxf"));
    // If two saves in a row already differed, the byte comparison after Cancel would prove
    // nothing.
    ASSERT_EQ(before, fileBytes(save("again.dxf"))) << "saving is not repeatable";
    open();
    // The modal window works inside a transaction from the moment it opens; the palette below does
    // not.
    ASSERT_TRUE(dlg->Manager().InTransaction());
    makeEdits();
    // The window shows what was done while it is open.
    EXPECT_EQ(rowOf(c), -1);
    EXPECT_NE(dlg->Manager().Snapshot().findByName("Layer1"), nullptr);
    // Cancel takes back every edit: the new layer is gone and C is still in the drawing.
    dlg->reject();
    EXPECT_FALSE(exists(db, "Layer1"));
    EXPECT_TRUE(exists(db, "C"));
    // Only the handle seed may differ, as explained at withoutHandseed.
    EXPECT_EQ(withoutHandseed(fileBytes(save("after.dxf"))), withoutHandseed(before));
}

TEST_F(LayerManagerDlg, OkCommitsEveryEditTogether) {
    const std::string before = fileBytes(save("before.dxf"));
    open();
    makeEdits();
    // The invert box is clicked before accept, so its flag is committed along with the other
    // edits.
    dlg->InvertBox()->click();
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->Manager().InTransaction());
    EXPECT_TRUE(exists(db, "Layer1"));
    EXPECT_FALSE(exists(db, "C"));
    EXPECT_TRUE(read<KtDbLayerTableRecord>(b, [](auto* l) { return l->isFrozen(); }));
    EXPECT_FALSE(read<KtDbLayerTableRecord>(db->layerZero(), [](auto* l) { return l->isFrozen(); }))
        << "the current layer is never frozen";
    EXPECT_TRUE(ktedGetInvertLayerFilterFlag());
    KtLyLayerFilterManager* filters = ktlyGetLayerFilterManager(db);
    // The filters are read through the drawing's filter manager, not through the window, so the
    // check sees what the commit left in the drawing.
    ASSERT_EQ(filters->reload(), Morv::eOk);
    KtLyLayerFilter *root = nullptr, *current = nullptr;
    ASSERT_EQ(filters->getFilters(root, current), Morv::eOk);
    bool group = false;
    // The group filter made by makeEdits is the nested filter for which isIdFilter is true.
    for (const KtLyLayerFilter* f : root->getNestedFilters())
        group = group || f->isIdFilter();
    EXPECT_TRUE(group);
    // After OK, a saved file must differ from the one saved before.
    EXPECT_NE(fileBytes(save("after.dxf")), before);
}

TEST_F(LayerManagerDlg, DeletingThreeLayersOfWhichOneIsCurrentRemovesTwoAndCountsOneRefusal) {
    // B is made current, so it is the one layer of the three that the delete must refuse.
    db->setClayer(b);
    open();
    select({a, b, c});
    dlg->RunCommand(QmManagerId::kDeleteLayers);
    EXPECT_EQ(rowOf(a), -1);
    EXPECT_EQ(rowOf(c), -1);
    EXPECT_GE(rowOf(b), 0);
    const std::string format = LoadModuleString(QmRes::kManagerLayersNotDeleted);
    // The expected text is the count "1" followed by the format's text after its first "%d";
    // substr skips the two characters of "%d". Any text before "%d" is not part of the expected
    // message.
    const std::string expected = "1" + format.substr(format.find("%d") + 2);
    // Exactly one message: the refusal count. There is no message per layer.
    EXPECT_EQ(messages(), std::vector<std::string>{expected});
    // The selection stays at its place, clamped to the last row.
    ASSERT_EQ(dlg->List()->selectedRows().size(), 1u);
    EXPECT_LE(dlg->List()->selectedRows().front(), dlg->List()->model()->rowCount() - 1);
    // The deletions made inside the window only reach the drawing with OK.
    dlg->accept();
    EXPECT_FALSE(exists(db, "A"));
    EXPECT_TRUE(exists(db, "B"));
}

TEST_F(LayerManagerDlg, DeleteWithNothingSelectedSaysSo) {
    open();
    dlg->List()->clearSelection();
    // With nothing selected, no layer is deleted and the only message is the nothing-selected
    // text.
    dlg->RunCommand(QmManagerId::kDeleteLayers);
    EXPECT_EQ(messages(),
              std::vector<std::string>{LoadModuleString(QmRes::kManagerNothingSelected)});
}

TEST_F(LayerManagerDlg, ColumnWidthsTheUserLeavesAreStoredAndTheNextWindowUsesThem) {
    open();
    QHeaderView* header = dlg->List()->horizontalHeader();
    // The section is looked up from column 1 rather than assumed, because the stored set is keyed
    // by column and the header by section.
    const int nameSection = dlg->List()->layerModel().sectionOf(1);
    header->resizeSection(nameSection, 233);
    // Widths are stored when the window closes, even by Cancel. The window is then destroyed so
    // the next open() starts from settings alone.
    dlg->reject();
    dlg.reset();

    open();
    // The value 233 comes back both in the stored column set and as the list's actual column
    // width.
    EXPECT_EQ(dlg->ColumnSet(false).find(1)->width, 233);
    EXPECT_EQ(dlg->List()->columnWidth(dlg->List()->layerModel().sectionOf(1)), 233);
    // The palette keeps its own sets.
    EXPECT_FALSE(qmLoadManagerColumnSet(GetUserInterfaceSettingsKey(), true, false).stored);
}

TEST_F(LayerManagerDlg, TheWindowOpensAtItsStoredRectangleAndKeepsItsPlaceAndSplit) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The rectangle is placed on the primary screen, 20 and 30 pixels in from its corner, so it
    // lies on a monitor and is used as stored.
    const QRect wanted(screen.left() + 20, screen.top() + 30, 700, 450);
    ASSERT_TRUE(qmWriteLayerDialogValue(kQmMainWindowRect,
                                        qmFormatWindowRect({wanted.x(), wanted.y(), 700, 450})));
    // The split position is stored as text and comes back as the number 150.
    ASSERT_TRUE(qmWriteLayerDialogValue(kQmDialogSplitPos, "150"));
    open();
    EXPECT_EQ(dlg->geometry(), wanted);
    EXPECT_EQ(dlg->SplitPosition(), 150);
    // The window is moved by (5, 6) and then closed, so the stored rectangle must show the new
    // place with the same 700 by 450 size.
    dlg->setGeometry(wanted.translated(5, 6));
    dlg->reject();
    EXPECT_EQ(qmParseWindowRect(qmReadLayerDialogValue(kQmMainWindowRect)),
              (QmRect{wanted.x() + 5, wanted.y() + 6, 700, 450}));
    EXPECT_EQ(qmReadLayerDialogValue(kQmDialogSplitPos), "150");
    // Only the dialog's split key is written; the palette's key stays empty.
    EXPECT_EQ(qmReadLayerDialogValue(kQmPalletSplitPos), "");
}

TEST_F(LayerManagerDlg, ARectangleOnNoMonitorIsIgnored) {
    QRect all;
    // Union of every screen's geometry, so "on no monitor" means outside all of them.
    for (const QScreen* s : QGuiApplication::screens())
        all = all.united(s->geometry());
    ASSERT_TRUE(qmWriteLayerDialogValue(
        kQmMainWindowRect, qmFormatWindowRect({all.right() + 500, all.bottom() + 500, 700, 450})));
    open();
    EXPECT_TRUE(all.contains(dlg->geometry().topLeft()));
    // The width is not the stored 700, which shows the whole stored rectangle was dropped, not
    // just moved onto a screen.
    EXPECT_NE(dlg->width(), 700);
}

TEST_F(LayerManagerDlg, ANewLayerStateIsSavedFromTheWindowAndGoesWithOk) {
    QMainWindow frame;
    // A main window is registered as the host frame for this test and unregistered before the
    // local frame is destroyed.
    ktedSetMorvFrame(&frame);
    // B is frozen before the window opens, so the saved state records it as frozen.
    ASSERT_EQ(change<KtDbLayerTableRecord>(b, [](auto* l) { return l->setIsFrozen(true); }),
              Morv::eOk);
    open();
    QObject pending;
    bool asked = false;
    // When the save dialog becomes modal, it is answered by typing "Frozen" into the name box and
    // accepting. The flag asked shows the callback ran.
    whenModal<CQmSaveLayerStateDlg>(
        [&asked](CQmSaveLayerStateDlg* d) {
            asked = true;
            typeInto(control<QComboBox>(d, CQmSaveLayerStateDlg::kNameId)->lineEdit(), "Frozen");
            d->accept();
        },
        300, &pending);
    dlg->List()->runMenuCommand(QmLayerMenuCommand::kSaveLayerState);
    EXPECT_TRUE(asked);
    // OK commits the new state. The window is destroyed before the frame is unregistered.
    dlg->accept();
    dlg.reset();
    ktedSetMorvFrame(nullptr);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    KtDbLayerStateManager* states = db->getLayerStateManager();
    ASSERT_TRUE(states->hasLayerState("Frozen"));
    // B is thawed and the state restored: B frozen again proves "Frozen" kept B's freeze through
    // the commit.
    ASSERT_EQ(change<KtDbLayerTableRecord>(b, [](auto* l) { return l->setIsFrozen(false); }),
              Morv::eOk);
    ASSERT_EQ(states->restoreLayerState("Frozen"), Morv::eOk);
    EXPECT_TRUE(read<KtDbLayerTableRecord>(b, [](auto* l) { return l->isFrozen(); }));
}

// ---- Layer states inside the modal session ------------------------------------------------

// A user's session with layer states: layer A frozen by a click in the list, a state
// "Frozen A" saved from the list's menu, then the Layer State Manager opened from the toolbar,
// a state "Second" saved there with New and saved again with Save, and the older state "C off"
// (on/off only) restored. The window holds the layers it lists open through its transaction,
// so the states' reads and writes of them happen inside it: OK keeps all of it and Cancel
// takes all of it back.
struct LayerManagerDlgStates : LayerManagerDlg {
    void SetUp() override {
        LayerManagerDlg::SetUp();
        ktedSetMorvFrame(&frame);
        // "C off" is saved with only the on/off property while C is off, and C is then turned back
        // on. Restoring it later therefore turns C off. All of this happens before any window
        // opens, so it belongs to the drawing as it was.
        ASSERT_EQ(change<KtDbLayerTableRecord>(c, [](auto* l) { return l->setIsOff(true); }),
                  Morv::eOk);
        ASSERT_EQ(
            db->getLayerStateManager()->saveLayerState("C off", "", KtDbLayerStateManager::kOn),
            Morv::eOk);
        ASSERT_EQ(change<KtDbLayerTableRecord>(c, [](auto* l) { return l->setIsOff(false); }),
                  Morv::eOk);
    }
    void TearDown() override {
        // Same order as the base fixture: window first, then the frame, then the documents.
        dlg.reset();
        ktedSetMorvFrame(nullptr);
        LayerManagerDlg::TearDown();
    }

    static void saveAs(CQmSaveLayerStateDlg* d, const char* name) {
        typeInto(control<QComboBox>(d, CQmSaveLayerStateDlg::kNameId)->lineEdit(), name);
        d->accept();
    }
    static int stateRow(CQmLayerStateManWindow* w, const char* name) {
        // Returns the row whose first column shows the name, or -1 when no row does.
        QAbstractItemModel& rows = w->list()->stateModel();
        for (int r = 0; r < rows.rowCount(); ++r)
            if (rows.index(r, 0).data().toString() == QString::fromUtf8(name))
                return r;
        return -1;
    }

    void runSession() {
        open();
        // The window must be exposed so the click lands on real geometry.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        ASSERT_TRUE(dlg->Manager().InTransaction());
        QmLayerListCtrl* list = dlg->List();
        // The cell in A's row and the freeze column; clicking its centre toggles A's freeze inside
        // the window's transaction.
        const QModelIndex freeze = list->layerModel().index(
            rowOf(a), list->layerModel().sectionOf(QmLayerColumn::kFreeze));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualRect(freeze).center());
        ASSERT_TRUE(read<KtDbLayerTableRecord>(a, [](auto* l) { return l->isFrozen(); }))
            << "the click froze A";

        // Answers the save dialog opened from the list's menu with the name "Frozen A".
        whenModal<CQmSaveLayerStateDlg>([](CQmSaveLayerStateDlg* d) { saveAs(d, "Frozen A"); }, 300,
                                        &pending);
        list->runMenuCommand(QmLayerMenuCommand::kSaveLayerState);

        bool restored = false;
        whenModal<CQmLayerStateManWindow>(
            [&restored](CQmLayerStateManWindow* w) {
                // Registered with the state manager as context, ahead of New, so the save dialog
                // that New opens is answered with "Second".
                whenModal<CQmSaveLayerStateDlg>(
                    [](CQmSaveLayerStateDlg* d) { saveAs(d, "Second"); }, 300, w);
                control<QAbstractButton>(w, 3039)->click(); // New...
                const int second = stateRow(w, "Second");
                const int row = stateRow(w, "C off");
                // Save and Restore run only when both states are listed. Otherwise restored stays
                // false and the assertion after the command fails.
                if (row >= 0 && second >= 0) {
                    w->list()->selectRows({second});
                    control<QAbstractButton>(w, 3040)->click(); // Save, asked and confirmed
                    w->list()->selectRows({row});
                    control<QAbstractButton>(w, 3061)->click(); // Restore
                    // Restore counts as done only if it also closed the state manager.
                    restored = !w->isVisible();
                }
                // In any other outcome the state manager is closed with -1, so the session cannot
                // hang waiting for it.
                if (w->isVisible())
                    w->done(-1);
            },
            300, &pending);
        // The scripted service answers the next message box with IDOK; this is the confirmation
        // that Save asks for.
        service.answerMessage(IDOK);
        // The state manager opens from this command, and the callbacks registered above run while
        // it is up.
        dlg->RunCommand(QmManagerId::kLayerStateManager);
        ASSERT_TRUE(restored) << "both states listed, and Restore closed the window";
        // The window shows what the session did.
        const int off = list->layerModel().sectionOf(QmLayerColumn::kOn);
        EXPECT_EQ(list->layerModel().index(rowOf(c), off).data(QmLayerListRole::kImage).toInt(),
                  QmRes::kImgOff);
        // The save confirmation must be the one and only message box.
        EXPECT_EQ(messages(), std::vector<std::string>{LoadModuleString(QmRes::kStateAskSave)})
            << "no state failed to be saved";
    }

    // The named layer's off and frozen flags in a drawing.
    static std::pair<bool, bool> offAndFrozen(KtDbDatabase& d, const char* name) {
        // A missing table or layer adds a failure and returns {false, false}. Whatever was opened
        // is closed.
        KtDbLayerTable* table = nullptr;
        KtDbLayerTableRecord* layer = nullptr;
        EXPECT_EQ(ktdbOpenObject(table, d.layerTableId(), KtDb::kForRead), Morv::eOk);
        if (!table || table->getAt(name, layer, KtDb::kForRead) != Morv::eOk) {
            ADD_FAILURE() << name;
            if (table)
                table->close();
            return {};
        }
        std::pair<bool, bool> flags{layer->isOff(), layer->isFrozen()};
        layer->close();
        table->close();
        return flags;
    }

    // The frame serves as the host frame during each test. pending is the context object passed to
    // whenModal for the callbacks on top-level dialogs.
    QMainWindow frame;
    QObject pending;
};

TEST_F(LayerManagerDlgStates, OkKeepsTheFreezeTheStatesSavedAndTheStateRestored) {
    runSession();
    dlg->accept();
    // The checks go through the file saved after OK, read into a separate drawing.
    KtDbDatabase saved(false);
    ASSERT_EQ(saved.readDxfFile(save("ok.dxf")), Morv::eOk);
    KtDbLayerStateManager* states = saved.getLayerStateManager();
    for (const char* name : {"C off", "Frozen A", "Second"})
        EXPECT_TRUE(states->hasLayerState(name)) << name;
    // After the session, A is frozen but on, and C is off but not frozen, because "C off" was
    // restored last.
    EXPECT_EQ(offAndFrozen(saved, "A"), std::make_pair(false, true));
    EXPECT_EQ(offAndFrozen(saved, "C"), std::make_pair(true, false));
    // "Frozen A" recorded the session's freeze: thawed again, a restore freezes A.
    ASSERT_EQ(saved.getLayerStateManager()->restoreLayerState("C off"), Morv::eOk);
    KtDbLayerTable* table = nullptr;
    ASSERT_EQ(ktdbOpenObject(table, saved.layerTableId(), KtDb::kForRead), Morv::eOk);
    KtDbObjectId savedA;
    ASSERT_EQ(table->getAt("A", savedA), Morv::eOk);
    table->close();
    ASSERT_EQ(change<KtDbLayerTableRecord>(savedA, [](auto* l) { return l->setIsFrozen(false); }),
              Morv::eOk);
    ASSERT_EQ(states->restoreLayerState("Frozen A"), Morv::eOk);
    EXPECT_EQ(offAndFrozen(saved, "A"), std::make_pair(false, true));
    EXPECT_EQ(offAndFrozen(saved, "C"), std::make_pair(false, false)) << "C was on when saved";
}

TEST_F(LayerManagerDlgStates, CancelLeavesNothingOfTheSessionNotEvenTheStatesSavedInIt) {
    const std::string before = fileBytes(save("before.dxf"));
    runSession();
    // Cancel takes back the freeze, both states saved in the session and the restore. Only "C off"
    // from SetUp remains.
    dlg->reject();
    KtDbLayerStateManager* states = db->getLayerStateManager();
    EXPECT_EQ(states->layerStateNames(), std::vector<std::string>{"C off"});
    EXPECT_EQ(offAndFrozen(*db, "A"), std::make_pair(false, false));
    EXPECT_EQ(offAndFrozen(*db, "C"), std::make_pair(false, false));
    EXPECT_EQ(withoutHandseed(fileBytes(save("after.dxf"))), withoutHandseed(before));
}

// ---- The tree's context menu ---------------------------------------------------------------

// The enabled state of the menu's entries by id (submenus by their first entry's id - 1000).
std::map<int, bool> menuEntries(QmLayerPropManagerDlg& dlg) {
    // The timer is set before the menu is shown, so it reads and closes the menu once it is up. If
    // no popup is active, the map stays empty, which the caller asserts against.
    std::map<int, bool> entries;
    QTimer::singleShot(50, [&entries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            if (QMenu* sub = action->menu()) {
                for (QAction* inner : sub->actions())
                    entries[inner->objectName().toInt()] =
                        inner->isEnabled() && action->isEnabled();
            } else if (!action->isSeparator()) {
                entries[action->objectName().toInt()] = action->isEnabled();
            }
        }
        menu->close();
    });
    dlg.ShowTreeContextMenu(QPoint(10, 10));
    return entries;
}

TEST_F(LayerManagerDlg, TheTreeMenuEnablesItsEntriesForEachKindOfFilter) {
    {
        // Builds group G holding filter Q, plus filter P at the root. The tree then has a group, a
        // filter nested in a group and a filter at the top level.
        KtLyLayerFilterManager* filters = ktlyGetLayerFilterManager(db);
        KtLyLayerFilter *root = nullptr, *current = nullptr;
        ASSERT_EQ(filters->getFilters(root, current), Morv::eOk);
        auto group = std::make_unique<KtLyLayerGroup>();
        ASSERT_EQ(group->setName("G"), Morv::eOk);
        auto nested = std::make_unique<KtLyLayerFilter>();
        ASSERT_EQ(nested->setName("Q"), Morv::eOk);
        ASSERT_EQ(group->addNested(std::move(nested)), Morv::eOk);
        auto property = std::make_unique<KtLyLayerFilter>();
        ASSERT_EQ(property->setName("P"), Morv::eOk);
        ASSERT_EQ(root->addNested(std::move(group)), Morv::eOk);
        ASSERT_EQ(root->addNested(std::move(property)), Morv::eOk);
        ASSERT_EQ(filters->setFilters(root, nullptr), Morv::eOk);
    }
    open();
    using namespace QmManagerId;
    const int filterIds[] = {kMenuNewPropertyFilter, kMenuNewGroupFilter, kConvertToGroup,
                             kRenameFilter,          kDeleteFilter,       kFilterProperties};
    const struct {
        const char* filter;
        std::vector<bool> enabled; // in the order of filterIds
    } cases[] = {
        {"All", {true, true, false, false, false, false}},
        {"All Used Layers", {false, false, false, false, false, false}},
        // A group has no definition for the properties dialog.
        {"G", {true, true, false, true, true, false}},
        {"P", {true, false, true, true, true, true}},
        {"Q", {true, false, true, true, true, true}},
    };
    QmFilterTreeCore& tree = dlg->TreeCore();
    // Each filter is found by name in the window's manager, selected in the tree, and the menu is
    // read with that selection.
    for (const auto& c : cases) {
        KtLyLayerFilter* filter = dlg->Manager().FindFilter(c.filter);
        ASSERT_NE(filter, nullptr) << c.filter;
        ASSERT_TRUE(tree.Select(tree.nodeOf(filter))) << c.filter;
        std::map<int, bool> entries = menuEntries(*dlg);
        ASSERT_FALSE(entries.empty()) << c.filter;
        std::vector<bool> enabled;
        for (const int id : filterIds)
            enabled.push_back(entries[id]);
        EXPECT_EQ(enabled, c.enabled) << c.filter;
        // Model space: nothing to freeze per viewport.
        EXPECT_FALSE(entries[kAllVpFreeze]) << c.filter;
        EXPECT_FALSE(entries[kVpFreezeOthers]) << c.filter;
        EXPECT_TRUE(entries[kFreezeOthers]) << c.filter;
        EXPECT_TRUE(entries[kAllOn]) << c.filter;
    }
}

} // namespace

// ---- Palette mode ----------------------------------------------------------------------------

struct LayerManagerPalette : LayerManagerDlg {
    QmLayerPropManagerDlg& openPalette() {
        // The owner widget stands in for the host's palette container; the window is built over it
        // in palette mode.
        owner = std::make_unique<QWidget>();
        owner->resize(500, 400);
        dlg = std::make_unique<QmLayerPropManagerDlg>(db, owner.get());
        dlg->SetPaletteMode(true);
        QmManagerPaletteHooks hooks;
        // isBusy reports the fixture's busy flag. Each edit scope raises scopes, its running
        // total, and depth, the number still open; endEditScope lowers only depth, so depth 0
        // means every scope that began also ended.
        hooks.isBusy = [this](const KtApDocument*) { return busy; };
        hooks.beginEditScope = [this](bool) {
            ++scopes;
            ++depth;
        };
        hooks.endEditScope = [this] { --depth; };
        dlg->SetPaletteHooks(std::move(hooks));
        dlg->CreatePalette(owner.get());
        owner->show();
        return *dlg;
    }
    void TearDown() override {
        // The window is destroyed before the owner widget it was created over.
        dlg.reset();
        owner.reset();
        LayerManagerDlg::TearDown();
    }

    std::unique_ptr<QWidget> owner;
    bool busy = false;
    int scopes = 0;
    int depth = 0;
};

TEST_F(LayerManagerPalette, ABusyDocumentRefusesChangesAndEachChangeHasItsEditScope) {
    openPalette();
    // In palette mode no transaction is held; edits go to the drawing at once.
    EXPECT_FALSE(dlg->Manager().InTransaction());
    busy = true;
    // While the document is busy, both delete and new are refused: A stays listed and no Layer1
    // appears.
    select({a});
    dlg->RunCommand(QmManagerId::kDeleteLayers);
    dlg->RunCommand(QmManagerId::kNewLayer);
    EXPECT_GE(rowOf(a), 0);
    EXPECT_FALSE(exists(db, "Layer1"));
    ASSERT_FALSE(service.requests().empty());
    // The first recorded request is the busy message, with its own caption.
    EXPECT_EQ(service.requests().front().text, LoadModuleString(QmRes::kBusyMessage));
    EXPECT_EQ(service.requests().front().caption, LoadModuleString(QmRes::kBusyCaption));

    busy = false;
    // Counted from here, so only the delete below is measured.
    scopes = 0;
    select({a});
    dlg->RunCommand(QmManagerId::kDeleteLayers);
    // Applied at once, without OK.
    EXPECT_FALSE(exists(db, "A"));
    EXPECT_EQ(rowOf(a), -1);
    // The one delete ran inside exactly one edit scope, and that scope was closed.
    EXPECT_EQ(scopes, 1);
    EXPECT_EQ(depth, 0);
    // Escape never closes the palette.
    EXPECT_TRUE(dlg->HandleKey(Qt::Key_Escape, Qt::NoModifier));
}

TEST_F(LayerManagerPalette, ChangedLayersAreReadAgainAddedAndRemoved) {
    openPalette();
    // B frozen, D added and C erased, all behind the window's back. The window learns of them only
    // through RefreshChangedLayers.
    ASSERT_EQ(change<KtDbLayerTableRecord>(b, [](auto* l) { return l->setIsFrozen(true); }),
              Morv::eOk);
    const KtDbObjectId d = addLayer(*db, "D");
    ASSERT_EQ(change<KtDbLayerTableRecord>(c, [](auto* l) { return l->erase(); }), Morv::eOk);
    dlg->RefreshChangedLayers({b, c, d});
    EXPECT_GE(rowOf(d), 0);
    EXPECT_EQ(rowOf(c), -1);
    const int bRow = rowOf(b);
    ASSERT_GE(bRow, 0);
    const int freeze = dlg->List()->layerModel().sectionOf(QmLayerColumn::kFreeze);
    EXPECT_EQ(dlg->List()->layerModel().index(bRow, freeze).data(QmLayerListRole::kImage).toInt(),
              QmRes::kImgFrozen);
    // The listed layers are now 0, A, B and D, hence "4 of 4".
    EXPECT_NE(dlg->StatusLabel()->text().toStdString().find("4 of 4"), std::string::npos);
}

TEST_F(LayerManagerPalette, ADocumentGoingAwayLeavesTheWindowEmptyAndAnotherCanBeBound) {
    openPalette();
    // When the document goes, the window drops its drawing and empties the list.
    dlg->DocumentToBeDestroyed(db);
    EXPECT_EQ(dlg->Database(), nullptr);
    EXPECT_EQ(dlg->List()->model()->rowCount(), 0);
    dlg->Rebind(db);
    // Rebinding to the same drawing lists 0, A, B and C again.
    EXPECT_EQ(dlg->List()->model()->rowCount(), 4);
}
