// The Layer State Manager as a user meets it: its window shown offscreen and driven through
// its controls (enabling in each space, the restore options of the selected state, rename
// in place with its refusals, sorting by a header click, options kept across openings,
// collapse and expand, Restore, Help), the delete question's four answers, and the
// LAYERSTATE and LAYERSTATESAVE commands with what they leave in the saved drawing.

#include "BatchRunner.h"
#include "BriskoUiService.h"
#include "DialogDriver.h"
#include "KtApDocManager.h"
#include "KtDbBlockTableRecord.h"
#include "KtDbDictionary.h"
#include "KtDbLayerStateManager.h"
#include "KtDbLayoutManager.h"
#include "KtEdHelp.h"
#include "KtEdSysVar.h"
#include "KtUiFrame.h"
#include "LayoutDrawing.h"
#include "QmLayerStateManDlg/CQmLayerStateListCtrl.h"
#include "QmLayerStateManDlg/CQmLayerStateManWindow.h"
#include "QmLayerStateManDlg/QmLayerStateManControls.h"
#include "QmResourceIds.h"
#include "TempSettingsHome.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmLayerWindows.h"
#include "layerdata/CMorvLayerP.h"
#include "statedialogs/CQmDeleteLayerStateDlg.h"
#include "statedialogs/CQmSaveLayerStateDlg.h"
#include "statedialogs/CQmSelectLayerStateDlg.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

// Tests the layer state manager by comparing whole sets of numeric control ids and restore-mask
// bits, first on the control rules alone and then through the window and its list model. The
// StateWindow fixture gives each test a new document, an empty layer-state session, and a scripted
// UI service that records message boxes and help pages and hands out preset answers. prepare
// builds the layer data, saveStates writes states into the drawing, and show opens the window
// after registering the act callback, because DoModal blocks until the window closes.
// StateCommands adds a main window as the desktop frame and checks results by saving the drawing
// as DXF and reading it into a second database. kOptionIds holds the ten restore-option boxes
// whose ticks are checked.
const int kOptionIds[] = {3046, 3047, 3048, 3049, 3050, 3051, 3052, 3053, 3054, 3055};

// Collects every id from 3039 to 3064 inclusive (26 ids) that the controls report as enabled.
// Because whole sets are compared, a control enabled by mistake fails the check just as one left
// disabled does.
std::set<int> enabledIds(const QmLayerStateControls& c) {
    std::set<int> ids;
    for (int id = 3039; id <= 3064; ++id)
        if (c.enabled(id))
            ids.insert(id);
    return ids;
}

// Maps a restore mask to the ids of the option boxes it ticks, using the kQmRestoreOptionBoxes
// table. A box counts when any of its bits is set in the mask, so bits outside the table add
// nothing.
std::set<int> tickedIds(int mask) {
    std::set<int> ids;
    for (const QmRestoreOptionBox& box : kQmRestoreOptionBoxes)
        if (mask & box.bit)
            ids.insert(box.id);
    return ids;
}

// Which controls each selection enables in each space.
TEST(LayerStateControls, EnablingFollowsTheSpaceAndTheSelection) {
    // The controls enabled whatever is selected and in any space; every expected set below starts
    // from this one.
    const std::set<int> always = {3039, 3044, 3056, 3062, 3063, 3064};
    // Builds the always-enabled set plus the extra ids named by a case, which keeps each case
    // short.
    auto with = [&](std::initializer_list<int> more) {
        std::set<int> ids = always;
        ids.insert(more);
        return ids;
    };
    // Enabled by one selected state in both model space and a layout; the space-specific boxes are
    // added to it below.
    const std::set<int> oneCommon = {3040, 3041, 3042, 3043, 3045, 3049, 3050, 3051,
                                     3052, 3053, 3054, 3055, 3057, 3059, 3060, 3061};
    struct Case {
        const char* what;
        int selected;
        bool model;
        int spaceKind;
        std::set<int> enabled;
    };
    // One state in model space adds 3046 and 3047, and in a layout adds 3048 and 3058 instead;
    // nothing else differs between the two spaces.
    std::set<int> oneModel = with({3046, 3047});
    oneModel.insert(oneCommon.begin(), oneCommon.end());
    std::set<int> oneLayout = with({3048, 3058});
    oneLayout.insert(oneCommon.begin(), oneCommon.end());
    // With three rows selected only 3043, the delete control, joins the always set. The xref case
    // lacks 3040 to 3043 and 3045, the controls that change a state, and lacks 3058 because it is
    // in model space.
    const Case cases[] = {
        {"model, none", 0, true, 0, always},
        {"model, one", 1, true, 0, oneModel},
        {"model, three", 3, true, 0, with({3043})},
        {"layout, none", 0, false, 1, always},
        {"layout, one", 1, false, 1, oneLayout},
        {"layout, three", 3, false, 1, with({3043})},
        // A state of an external reference is restored, never changed.
        {"model, one of an xref", 1, true, 2,
         with({3046, 3047, 3049, 3050, 3051, 3052, 3053, 3054, 3055, 3057, 3059, 3060, 3061})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case passes the full mask, so the tick check below shows that ticks appear only
        // for exactly one selected row; zero or three rows tick nothing.
        QmLayerStateControls controls(c.selected, c.model, QmRestoreMask::kAll, c.spaceKind);
        EXPECT_EQ(enabledIds(controls), c.enabled);
        // The full mask comes back only for one selected row; zero or three rows give 0.
        EXPECT_EQ(controls.tickedOptions(), c.selected == 1 ? QmRestoreMask::kAll : 0);
    }

    // A mask of 535 ticks on/off, frozen, locked, frozen in new viewports and frozen in the
    // current viewport, and nothing else.
    EXPECT_EQ(tickedIds(QmLayerStateControls(1, false, 535, 1).tickedOptions()),
              (std::set<int>{3046, 3047, 3048, 3049, 3055}));
    // The carried and hidden bits tick nothing.
    EXPECT_EQ(QmLayerStateControls(1, true, 0x8400 | 0x20, 0).tickedOptions(), 0x20);

    // The viewport override needs a layout, a selection and one of colour, linetype,
    // lineweight or plot style ticked.
    const QmLayerStateControls layout(1, false, 0x3FF, 1);
    // Each of the four bits alone is enough to enable 3058 in a layout with one row selected.
    for (int bit : {0x20, 0x40, 0x80, 0x100})
        EXPECT_TRUE(layout.enabled(3058, bit)) << bit;
    // The remaining six bits together (0x21F) do not enable it, so it depends only on the four
    // bits above.
    EXPECT_FALSE(layout.enabled(3058, 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x200));
    // In model space 3058 stays disabled even with a qualifying bit ticked.
    EXPECT_FALSE(QmLayerStateControls(1, true, 0x3FF, 0).enabled(3058, 0x20));

    // Select all and Clear all leave the boxes of the other space as they are.
    const QmLayerStateControls model(1, true, 0x3FF, 0);
    // The 0x200 box is disabled in model space, so Select all on 0 gives 0x3FF without it, which
    // is 0x1FF, and Clear all on 0x3FF keeps it, giving 0x200.
    EXPECT_EQ(model.selectAll(0), 0x3FF & ~0x200);
    EXPECT_EQ(model.clearAll(0x3FF), 0x200);
}

// ---- The window --------------------------------------------------------------------------

class StateWindow : public testing::Test {
protected:
    // An ASSERT here ends SetUp and fails the test. The session is copied before it is reset so
    // TearDown can put it back, and every test starts from an empty session.
    void SetUp() override {
        ASSERT_TRUE(QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                                "/libQmLayerAppsRes.so"));
        saved_ = qmLayerStateSession();
        qmLayerStateSession() = {};
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
    }
    // The layer data is released before the documents close because it was given the database
    // pointer in prepare. After that the session copied in SetUp is restored.
    void TearDown() override {
        data.reset();
        ktDocManagerPtr()->closeAll();
        qmLayerStateSession() = saved_;
    }

    // The layer data as the command prepares it.
    CQmLayerStateManDlg& prepare(bool modelSpace = true) {
        // The layers the states record, unless the drawing has them already (a layout).
        if (resbuf* walls = ktdbTblSearch("LAYER", "Walls", 0))
            ktutRelRb(walls);
        else
            addLayers(*db, {"Walls", "Doors", "Furniture"});
        // Each call replaces the previous layer data, so the manager rereads the drawing as it
        // stands now rather than keeping state from an earlier preparation.
        data = std::make_unique<CMorvLayerP>();
        data->setDatabase(db);
        data->setModelSpace(modelSpace);
        // loadLayers reports success as 1.
        EXPECT_EQ(data->loadLayers(), 1);
        // The current layer comes from the CLAYER system variable so the manager starts with the
        // layer the drawing has current, as the command would give it.
        std::string clayer;
        EXPECT_EQ(ktedGetVarString("CLAYER", clayer), kRtNorm);
        data->stateManager().setCurrentLayerName(clayer);
        return data->stateManager();
    }
    CQmLayerStateManDlg& manager() { return data->stateManager(); }
    // States saved in the drawing as a user saves them; masks when given.
    void saveStates(std::initializer_list<std::pair<const char*, int>> states,
                    bool modelSpace = true) {
        // The preparation uses the requested space, so states saved here record that space.
        prepare(modelSpace);
        for (auto [name, mask] : states) {
            // Each state is saved under its name with an empty description, and the given mask
            // then replaces the one recorded. writeStates puts all of them in the drawing in one
            // step and reports success as 1.
            CQmLayerStateManDlg::Entry* e = manager().saveStateByName(name, "");
            ASSERT_NE(e, nullptr);
            e->state->setRestoreMask(mask);
        }
        ASSERT_EQ(manager().writeStates(), 1);
    }
    // Shows the window on a fresh preparation; act runs in it and must close it.
    int show(const std::function<void(CQmLayerStateManWindow*)>& act, bool modelSpace = true) {
        // A fresh preparation means the window shows the drawing as last written, not what an
        // earlier manager held in memory.
        prepare(modelSpace);
        shown = false;
        // The callback must be registered before DoModal, which does not return until the window
        // closes; it runs once the window is shown.
        whenModal<CQmLayerStateManWindow>(
            [&](CQmLayerStateManWindow* w) {
                // shown lets the test confirm that the window opened at all, since a modal that
                // never appeared would leave act unrun and its checks silent.
                shown = true;
                act(w);
                // A check that failed early leaves the window open: it goes all the same.
                if (w->isVisible())
                    w->done(-1);
            },
            300, &pending);
        // DoModal returns the window's end code, such as kQmLayerStateClosed or
        // kQmLayerStateRestored.
        return manager().DoModal();
    }
    // Finds a button by resource id. A missing id is reported with the id streamed into the
    // failure message, and the result is returned as found.
    static QAbstractButton* button(QWidget* w, int id) {
        QAbstractButton* b = control<QAbstractButton>(w, id);
        EXPECT_NE(b, nullptr) << id;
        return b;
    }
    // Lists names in the manager's current row order, so it reflects any sort or filter applied
    // through the window.
    std::vector<std::string> rowNames() {
        std::vector<std::string> names;
        for (const auto& e : manager().listedStates())
            names.push_back(e->state->name());
        return names;
    }
    // Keeps only the message-box requests the scripted service recorded, in the order they were
    // made, and skips other request kinds such as file answers.
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& r : service.requests())
            if (r.kind == BriskoScriptedUiService::Kind::MessageBox)
                texts.push_back(r.text);
        return texts;
    }
    // Lets queued work (an edit's commit, a refusal) run.
    static void settle() {
        // Five rounds of event processing let queued work run, such as an edit's commit or a
        // refusal's message box, before the test checks the result.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // The editor of an in-place edit, which the list opened.
    static QLineEdit* inPlaceEditor(CQmLayerStateManWindow* w) {
        // One that was closed may still wait for its deletion.
        for (QLineEdit* edit : w->list()->viewport()->findChildren<QLineEdit*>())
            if (edit->isVisible())
                return edit;
        // No visible editor means no in-place edit is open.
        return nullptr;
    }

    // Context object passed to whenModal for its callbacks.
    QObject pending;
    TempSettingsHome home;
    BriskoScriptedUiService service;
    // Members are built in declaration order, so the scripted service exists before this scope
    // installs it and outlives it when the fixture is destroyed.
    BriskoUiServiceScope scope{&service};
    // The session as it was before the test, put back in TearDown.
    QmLayerStateSession saved_;
    KtDbDatabase* db = nullptr;
    std::unique_ptr<CMorvLayerP> data;
    bool shown = false;
};

// A layout must be current before saveStates so the states are recorded in layout space.
TEST_F(StateWindow, InALayoutTheOptionsOfTheSelectedStateAreShownForTheViewport) {
    LayoutDrawing d(*db);
    KtDbLayoutManager layouts(db);
    ASSERT_EQ(layouts.setCurrentLayout("Layout1"), Morv::eOk);
    saveStates({{"All", QmRestoreMask::kAll}, {"Isolate", QmRestoreMask::kIsolate}}, false);
    const int result = show(
        [&](CQmLayerStateManWindow* w) {
            // The first row is selected on opening.
            EXPECT_EQ(w->list()->selectedRows(), std::vector<int>{0});
            // In a layout the model-only boxes 3046 and 3047 are disabled. 3058 is enabled because
            // the full mask of the first row includes a colour-type bit.
            EXPECT_FALSE(button(w, 3046)->isEnabled());
            EXPECT_FALSE(button(w, 3047)->isEnabled());
            EXPECT_TRUE(button(w, 3048)->isEnabled());
            EXPECT_TRUE(button(w, 3058)->isEnabled());

            // Selecting by the row found for the name keeps the check independent of row order.
            w->list()->selectRows({manager().findStateRow("Isolate")});
            std::set<int> ticked;
            for (int id : kOptionIds)
                if (button(w, id)->isChecked())
                    ticked.insert(id);
            // Isolate ticks the same five boxes as mask 535 in the control test.
            EXPECT_EQ(ticked, (std::set<int>{3046, 3047, 3048, 3049, 3055}));
            // No colour, linetype, lineweight or plot style: no viewport override.
            EXPECT_FALSE(button(w, 3058)->isEnabled());
            // 3051 ticks colour, so the manager's options gain 0x20, and that bit alone is enough
            // to enable the override box.
            button(w, 3051)->click();
            EXPECT_TRUE(button(w, 3058)->isEnabled());
            EXPECT_EQ(manager().restoreOptions(), QmRestoreMask::kIsolate | 0x20);

            // Two rows: only Delete works on them, and no option is ticked.
            w->list()->selectRows({0, 1});
            EXPECT_TRUE(button(w, 3043)->isEnabled());
            for (int id : {3040, 3041, 3042, 3045, 3061, 3046, 3048, 3051, 3058})
                EXPECT_FALSE(button(w, id)->isEnabled()) << id;
            for (int id : kOptionIds)
                EXPECT_FALSE(button(w, id)->isChecked()) << id;
            // 3062 closes the window, which gives the end code kQmLayerStateClosed checked below.
            button(w, 3062)->click();
        },
        false);
    // Confirms the window opened, so the checks inside the callback actually ran.
    EXPECT_TRUE(shown);
    EXPECT_EQ(result, kQmLayerStateClosed);
}

// The session marks Plan as restored last in this very database, which is what makes the window
// select it and name it in the label.
TEST_F(StateWindow, RenameInPlaceCommitsWithEnterRefusesBadNamesAndEscapeCancels) {
    saveStates({{"Plan", QmRestoreMask::kAll}, {"Site", QmRestoreMask::kAll}});
    qmLayerStateSession().restored = true;
    qmLayerStateSession().lastRestoredName = "Plan";
    qmLayerStateSession().lastDatabase = db;
    show([&](CQmLayerStateManWindow* w) {
        // The last restored state is selected on opening and named by the label.
        const int plan = manager().findStateRow("Plan");
        EXPECT_EQ(w->list()->selectedRows(), std::vector<int>{plan});
        auto* label = control<QLabel>(w, QmRes::kStateLastRestoredLabel);
        EXPECT_NE(label->text().indexOf("Plan"), -1);

        // Each case gives what is typed, the key that ends the edit, the name expected afterwards,
        // and the refusal message expected, if any.
        struct Case {
            const char* typed;
            Qt::Key key;
            const char* after;
            int refusal; // the message shown, 0: none
        };
        // The cases in order: SITE is refused as in use against Site, since names compare without
        // regard to case. A name of spaces alone is refused as empty, and a slash is refused by
        // the character rule. Escape drops the edit. Surrounding spaces are trimmed before the
        // rename, so the last case gives First floor.
        const Case cases[] = {
            {"SITE", Qt::Key_Return, "Plan", QmRes::kStateNameInUse},
            {"   ", Qt::Key_Return, "Plan", QmRes::kStateNameEmpty},
            {"a/b", Qt::Key_Return, "Plan", QmRes::kStateNameCharsStart},
            {"Elsewhere", Qt::Key_Escape, "Plan", 0},
            {"  First floor ", Qt::Key_Return, "First floor", 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            // Clearing the recorded requests per case means the message count below covers only
            // this case.
            service.clear();
            // 3042 starts the rename, and the list opens an editor holding the current name.
            button(w, 3042)->click();
            QLineEdit* editor = inPlaceEditor(w);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->text().toStdString(),
                      manager().listedStates().at(plan).state->name());
            typeInto(editor, c.typed);
            // The key is sent to the editor itself, since the in-place editor handles Enter and
            // Escape.
            QTest::keyClick(editor, c.key);
            settle();
            EXPECT_EQ(manager().listedStates().at(plan).state->name(), c.after);
            const std::vector<std::string> shown = messages();
            if (c.refusal) {
                EXPECT_EQ(shown.size(), 1u);
                // The refusal text is searched for inside the message rather than compared whole;
                // an empty list gives npos so the check fails without indexing past the end.
                EXPECT_NE(shown.empty() ? std::string::npos
                                        : shown[0].find(LoadModuleString(c.refusal)),
                          std::string::npos);
                // A refusal is shown with the exclamation icon.
                EXPECT_EQ(service.requests().back().type & MB_ICONMASK, MB_ICONEXCLAMATION);
            } else {
                EXPECT_TRUE(shown.empty());
            }
        }
        // The label follows the rename of the last restored state.
        EXPECT_NE(label->text().indexOf("First floor"), -1);
        button(w, 3062)->click();
    });
    // Confirms the window opened, so the rename checks inside the callback actually ran.
    EXPECT_TRUE(shown);
}

// The states are named with mixed case so the first sort shows that case is ignored when names are
// compared.
TEST_F(StateWindow, AHeaderClickSortsByItsColumnAndTheNextClickTurnsTheOrder) {
    saveStates({{"beta", QmRestoreMask::kAll},
                {"Alpha", QmRestoreMask::kAll},
                {"gamma", QmRestoreMask::kAll}});
    // Alpha was saved in a layout and describes itself; gamma no longer matches the drawing.
    prepare();
    // Reloads the states just written so they can be changed through the manager and written
    // again.
    manager().loadStates();
    manager().listedStates().find("Alpha")->state->setSpaceKind(1);
    manager().listedStates().find("Alpha")->state->setDescription("z last");
    manager().listedStates().find("beta")->state->setDescription("a first");
    ASSERT_EQ(manager().writeStates(), 1);
    // gamma's last recorded layer gets a colour index that differs from the drawing after the
    // first write, so after the second write gamma alone no longer matches.
    addLayers(*db, {"New"});
    manager().listedStates().find("gamma")->infos.back()->setColorIndex(3);
    ASSERT_EQ(manager().writeStates(), 1);

    show([&](CQmLayerStateManWindow* w) {
        QHeaderView* header = w->list()->horizontalHeader();
        // Clicks 5 pixels inside the left edge of the column's header section, at a fixed height
        // of 5.
        auto click = [&](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, 5));
        };
        // beta is selected first so each case can check that the selection follows the state
        // through the re-sorting.
        w->list()->selectRows({manager().findStateRow("beta")});
        struct Case {
            int column;
            std::vector<std::string> order;
        };
        // Each click builds on the order left by the one before. For column 1, gamma and beta are
        // both model states (0) and keep their previous order ahead of Alpha (1), which shows the
        // sort is stable.
        const Case cases[] = {
            {0, {"Alpha", "beta", "gamma"}}, // first click: ascending, without regard to case
            {0, {"gamma", "beta", "Alpha"}}, // the same column again: descending
            {1, {"gamma", "beta", "Alpha"}}, // model (0) before layout (1), ascending; stable
            {2, {"beta", "Alpha", "gamma"}}, // descending: matching (1) first
            {3, {"gamma", "beta", "Alpha"}}, // ascending: no description, "a first", "z last"
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.column);
            click(c.column);
            EXPECT_EQ(rowNames(), c.order);
            // The selection stays on the state, in the window and in the manager.
            const int beta = manager().findStateRow("beta");
            EXPECT_EQ(w->list()->selectedRows(), std::vector<int>{beta});
            EXPECT_EQ(manager().selectedRow(), beta);
            // The state's own row index is updated to its new row as well.
            EXPECT_EQ(manager().listedStates().at(beta).state->rowIndex(), beta);
        }
        button(w, 3062)->click();
    });
    EXPECT_TRUE(shown);
}

TEST_F(StateWindow, TurnOffMissingAndTheFoldedOptionsAreKeptAcrossOpenings) {
    // The first opening shows the defaults: Turn off missing is unticked and the options are
    // expanded.
    saveStates({{"Plan", QmRestoreMask::kAll}});
    int expandedHeight = 0;
    show([&](CQmLayerStateManWindow* w) {
        EXPECT_FALSE(button(w, 3057)->isChecked());
        EXPECT_STREQ(w->toggleImageName(), "IDB_LSTATE_CONTRACT");
        expandedHeight = w->height();
        // 3057 is Turn off missing and 3064 folds the options frame, which shrinks the window and
        // swaps the toggle image.
        button(w, 3057)->click();
        button(w, 3064)->click();
        auto* options = control<QFrame>(w, QmRes::kStateOptionsFrame);
        EXPECT_TRUE(options->isHidden());
        EXPECT_LT(w->height(), expandedHeight);
        EXPECT_STREQ(w->toggleImageName(), "IDB_LSTATE_EXPAND");
        EXPECT_FALSE(button(w, 3064)->icon().isNull());
        button(w, 3062)->click();
    });
    // The option was stored when the window closed through 3062.
    EXPECT_TRUE(qmReadTurnOffMissingOption());

    // The second opening starts ticked and folded, so both settings survived the closing.
    show([&](CQmLayerStateManWindow* w) {
        EXPECT_TRUE(button(w, 3057)->isChecked());
        EXPECT_TRUE(control<QFrame>(w, QmRes::kStateOptionsFrame)->isHidden());
        button(w, 3064)->click();
        EXPECT_FALSE(control<QFrame>(w, QmRes::kStateOptionsFrame)->isHidden());
        EXPECT_STREQ(w->toggleImageName(), "IDB_LSTATE_CONTRACT");
        // Unticked and stored at once, before the window closes.
        button(w, 3057)->click();
        // The stored value changes at the click, before the window closes.
        EXPECT_FALSE(qmReadTurnOffMissingOption());
        // The close box stores the option as Close does.
        w->close();
    });
    EXPECT_FALSE(qmReadTurnOffMissingOption());
}

// The state names Doors as its current layer, and only the Doors record is flagged as current.
TEST_F(StateWindow, RestoreClosesWith3061AndHelpOpensTheGuidePage) {
    prepare();
    ASSERT_NE(manager().saveStateByName("Plan", ""), nullptr);
    manager().listedStates().find("Plan")->state->setCurrentLayer("Doors");
    for (auto& info : manager().listedStates().find("Plan")->infos)
        info->setWasCurrent(info->name() == "Doors");
    ASSERT_EQ(manager().writeStates(), 1);

    // Help (3063) records a page with the scripted service and leaves the window open, after which
    // 3061 restores the state and ends the window.
    const int result = show([&](CQmLayerStateManWindow* w) {
        button(w, 3063)->click();
        ASSERT_EQ(service.helpPages().size(), 1u);
        EXPECT_EQ(service.helpPages()[0], ktedHelpPage("layer-states"));
        EXPECT_NE(service.helpPages()[0].find("layer-states.html"), std::string::npos);
        button(w, 3061)->click();
    });
    // The restore made Doors current and recorded Plan in the session as the state restored last.
    EXPECT_EQ(result, kQmLayerStateRestored);
    EXPECT_EQ(manager().currentLayerName(), "Doors");
    EXPECT_EQ(qmLayerStateSession().lastRestoredName, "Plan");

    // A topic is a page name: nothing that leads out of the guide.
    for (const char* topic : {"../layer-states", "layer-states#a b", "", "/etc/passwd", "nopage"})
        EXPECT_EQ(ktedHelpPage(topic), "") << topic;
    EXPECT_NE(ktedHelpPage("layer-states#restore").find("layer-states.html#restore"),
              std::string::npos);
}

TEST_F(StateWindow, StatesOfAnAttachedReferenceAreListedToRestoreNeverToChangeOrKeep) {
    // The reference drawing is written into the temporary settings folder. Its file name, without
    // extension, becomes the prefix of the state and layer names.
    const std::string site = home.folder() + "/Site plan.dxf";
    {
        // A separate database holding two layers and one state, Survey, saved to the reference
        // path. The block stops here, once the file is written.
        KtDbDatabase other;
        addLayers(other, {"Road", "Trees"});
        ASSERT_EQ(other.getLayerStateManager()->saveLayerState("Survey", "As surveyed"), Morv::eOk);
        ASSERT_EQ(other.saveAs(site), Morv::eOk);
    }
    {
        // A block named SITE is given flag 4 and the reference path; the listing below shows it is
        // treated as the attached reference.
        const KtDbObjectId id = addBlock(*db, "SITE");
        KtDbBlockTableRecord* block = nullptr;
        ASSERT_EQ(ktdbOpenObject(block, id, KtDb::kForWrite), Morv::eOk);
        EXPECT_EQ(block->setFlags(4), Morv::eOk);
        EXPECT_EQ(block->setPathName(site), Morv::eOk);
        block->close();
    }
    // The drawing's own state is written after the reference is attached, so the window lists
    // both.
    saveStates({{"Own", QmRestoreMask::kAll}});
    show([&](CQmLayerStateManWindow* w) {
        // The reference's state is listed after the own state, as its file name, an underscore and
        // the state name.
        EXPECT_EQ(rowNames(), (std::vector<std::string>{"Own", "Site plan_Survey"}));
        const CQmLayerStateManDlg::Entry* xref = manager().listedStates().find("Site plan_Survey");
        ASSERT_NE(xref, nullptr);
        EXPECT_EQ(xref->state->spaceKind(), QmSpaceKind::kXref);
        std::set<std::string> layers;
        for (const auto& info : xref->infos)
            layers.insert(info->name());
        // The reference's layers appear under the file name joined with a bar. If the check fails,
        // the first layer name is printed.
        EXPECT_TRUE(layers.count("Site plan|Road")) << *layers.begin();

        // Row 1 holds the reference's state; with it selected only restoring stays enabled.
        w->list()->selectRows({1});
        for (int id : {3040, 3041, 3042, 3043, 3045})
            EXPECT_FALSE(button(w, id)->isEnabled()) << id;
        EXPECT_TRUE(button(w, 3061)->isEnabled());
        EXPECT_FALSE(w->list()->beginEdit(1)); // F2 has nothing to rename either

        // 3056 turns the listing of reference states off and on. Turning it off also clears a
        // selection that pointed at the hidden row.
        button(w, 3056)->click(); // not listed
        EXPECT_EQ(rowNames(), std::vector<std::string>{"Own"});
        EXPECT_TRUE(w->list()->selectedRows().empty());
        button(w, 3056)->click(); // listed again
        EXPECT_EQ(rowNames().size(), 2u);
        button(w, 3062)->click();
    });
    EXPECT_TRUE(shown);
    // Close made the layers the reference's state names, as a restore would.
    EXPECT_NE(manager().layerMap().find("Site plan|Trees"), nullptr);
    // The drawing keeps its own states only.
    ASSERT_EQ(manager().writeStates(), 1);
    // Reopened with reference states hidden, the list shows only what the drawing itself holds.
    prepare();
    qmLayerStateSession().hideXrefStates = true;
    manager().openManager();
    EXPECT_EQ(rowNames(), std::vector<std::string>{"Own"});
}

TEST_F(StateWindow, ImportFromADrawingTakesOverTheTickedStatesOnly) {
    // A drawing holding two states, Day and Night, is written for the import to read.
    const std::string other = home.folder() + "/other.dxf";
    {
        KtDbDatabase d;
        addLayers(d, {"Walls"});
        for (const char* name : {"Day", "Night"})
            ASSERT_EQ(d.getLayerStateManager()->saveLayerState(name), Morv::eOk);
        ASSERT_EQ(d.saveAs(other), Morv::eOk);
    }
    saveStates({{"Own", QmRestoreMask::kAll}});
    // The scripted service answers the file question with that drawing.
    service.answerFile(other);
    bool chosen = false;
    show([&](CQmLayerStateManWindow* w) {
        // The selection dialog opens from the import click below, so its handler must be
        // registered first. Unticking Night by its text leaves only Day to import.
        whenModal<CQmSelectLayerStateDlg>(
            [&](CQmSelectLayerStateDlg* d) {
                chosen = true;
                QAbstractItemModel* rows = d->list()->model();
                for (int r = 0; r < rows->rowCount(); ++r)
                    if (rows->index(r, 0).data().toString() == "Night")
                        d->list()->setTicked(r, false);
                button(d, kKtUiIdOk)->click();
            },
            300, &pending);
        // 3044 starts the import. After the selection is confirmed the list grows to two rows, the
        // own state followed by Day.
        button(w, 3044)->click();
        EXPECT_EQ(rowNames(), (std::vector<std::string>{"Own", "Day"}));
        EXPECT_EQ(w->list()->stateModel().rowCount(), 2);
        button(w, 3062)->click();
    });
    // Confirms the selection dialog appeared, so only the ticked state was imported.
    EXPECT_TRUE(chosen);
}

// The rows of the list as Qt's model checker sees them through sorting and reloading.
TEST_F(StateWindow, TheListModelKeepsQtsRules) {
    // State c uses mask 535 so not every row has the same options.
    saveStates({{"b", QmRestoreMask::kAll}, {"a", QmRestoreMask::kAll}, {"c", 535}});
    prepare();
    manager().openManager();
    QmLayerStateListModel model(manager());
    // The tester checks the model's signals and structure on every change and stops the test at
    // the first breach.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 3);
    // Sorting through the model reorders the manager's listed states, as rowNames shows.
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"c", "b", "a"}));
    ASSERT_NE(manager().saveStateByName("d", ""), nullptr);
    // After a state is added, reload sorts again descending by name, which puts d first.
    model.reload(); // sorted again as last sorted
    EXPECT_EQ(model.index(0, 0).data().toString(), "d");
    // Only the name column can be edited.
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    // Reports a change to rows 0 and 2 so the tester checks the signal emitted for them.
    model.rowsChanged({0, 2});
}

// Save records the present layers, space and ticked options once the user confirms; the
// carried bit stays, the name and description too.
TEST_F(StateWindow, SaveRecordsThePresentLayersAndTheTickedOptionsAfterTheQuestion) {
    // Both answers run in one test, with the fixture torn down and set up again in between so that
    // each answer starts from a fresh document and session.
    for (int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer);
        TearDown();
        SetUp();
        service.clear();
        prepare();
        CQmLayerStateManDlg::Entry* e = manager().saveStateByName("Plan", "Ground floor");
        ASSERT_NE(e, nullptr);
        // The stored state differs from what Save would record in three ways: it has the carried
        // bit, it is marked as a layout state, and it lacks its last layer. Added then joins the
        // drawing after the write, so the recorded layers fall two short of the layer map.
        e->state->setRestoreMask(QmRestoreMask::kCarried | QmRestoreMask::kAll);
        e->state->setSpaceKind(QmSpaceKind::kLayout);
        e->infos.pop_back();
        ASSERT_EQ(manager().writeStates(), 1);
        addLayers(*db, {"Added"});

        // The save question is answered with the value under test.
        service.answerMessage(answer);
        show([&](CQmLayerStateManWindow* w) {
            // Clear all, then colour only, then 3040 saves the selected state, and 3062 closes the
            // window.
            button(w, 3060)->click(); // Clear all
            button(w, 3051)->click(); // colour only
            button(w, 3040)->click();
            button(w, 3062)->click();
        });
        // The save asked exactly one question, with the text of kStateAskSave.
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0], LoadModuleString(QmRes::kStateAskSave));
        const CQmLayerStateManDlg::Entry& saved = *manager().listedStates().find("Plan");
        const bool ok = answer == IDOK;
        // Clear all leaves the current-viewport box, disabled in model space, as it was.
        const int cleared = QmRestoreMask::kViewportFrozen | QmRestoreMask::kColor;
        EXPECT_EQ(saved.state->restoreMask(),
                  QmRestoreMask::kCarried | (ok ? cleared : QmRestoreMask::kAll));
        // Saving takes the present space, model, and the present layers, so every layer of the map
        // is recorded.
        EXPECT_EQ(saved.state->spaceKind(), ok ? QmSpaceKind::kModel : QmSpaceKind::kLayout);
        EXPECT_EQ(saved.infos.size(), manager().layerMap().size() - (ok ? 0 : 2));
        // The description set before the save is kept in both outcomes.
        EXPECT_EQ(saved.state->description(), "Ground floor");
    }
}

// The delete question's answers over three selected states: this one, all remaining, not
// this one, and Cancel, which stops.
TEST_F(StateWindow, DeleteAsksForEachSelectedStateUntilTheAnswerSaysOtherwise) {
    struct Case {
        std::vector<int> answers;
        std::vector<std::string> left;
        std::size_t asked;
    };
    // With A, B and C selected: answering this, skip, this deletes A and C. Skip, then all
    // remaining, deletes B and C with two questions. This, then Cancel, deletes A and stops.
    // Cancel at once deletes nothing.
    const Case cases[] = {
        {{kQmDeleteThis, kQmDeleteSkip, kQmDeleteThis}, {"B", "D"}, 3},
        {{kQmDeleteSkip, kQmDeleteAll}, {"A", "D"}, 2},
        {{kQmDeleteThis, IDCANCEL}, {"B", "C", "D"}, 2},
        {{IDCANCEL}, {"A", "B", "C", "D"}, 1},
    };
    for (const Case& c : cases) {
        // Each case works on a new layer data, and the four states are not written to the drawing,
        // so cases do not see one another's deletions.
        prepare();
        for (const char* name : {"A", "B", "C", "D"})
            ASSERT_NE(manager().saveStateByName(name, ""), nullptr);
        // The first three rows are selected; D stays unselected throughout.
        manager().setSelectedRows({0, 1, 2});
        std::vector<std::string> questions;
        const int deleted = manager().deleteSelected([&](const std::string& q) {
            questions.push_back(q);
            // The answer is taken by the position of the question.
            return c.answers[questions.size() - 1];
        });
        EXPECT_EQ(rowNames(), c.left);
        EXPECT_EQ(questions.size(), c.asked);
        // The count returned equals the number of the four states that are gone.
        EXPECT_EQ(deleted, static_cast<int>(4 - c.left.size()));
        // The first question names A within double quotes.
        EXPECT_NE(questions[0].find("\"A\""), std::string::npos) << questions[0];
        // What was not deleted of the selection stays selected.
        for (int row : manager().selectedRows())
            EXPECT_NE(manager().listedStates().at(static_cast<std::size_t>(row)).state->name(),
                      "D");
    }
}

// ---- The commands ------------------------------------------------------------------------

class StateCommands : public StateWindow {
protected:
    // A main window serves as the desktop frame the commands need. Results are saved to out.dxf in
    // the temporary folder.
    void SetUp() override {
        StateWindow::SetUp();
        ktedSetMorvFrame(&frame);
        path = home.folder() + "/out.dxf";
    }
    // The frame is cleared before the base teardown closes the documents.
    void TearDown() override {
        ktedSetMorvFrame(nullptr);
        StateWindow::TearDown();
    }
    // The states of the drawing saved by the command, as another session reads them.
    std::vector<std::string> savedStates() {
        // Saves the working drawing to path and reads it back into a separate database, so the
        // names come from the file rather than from memory. The names are returned in the order
        // the dictionary iterator gives them.
        EXPECT_EQ(db->saveAs(path), Morv::eOk);
        KtDbDatabase saved(false);
        EXPECT_EQ(saved.readDxfFile(path), Morv::eOk);
        std::vector<std::string> names;
        KtDbLayerStateManager* lsm = saved.getLayerStateManager();
        // No state manager, or a dictionary that cannot be opened, gives an empty list, which
        // compares as no states.
        if (!lsm)
            return names;
        KtDbDictionary* dict = nullptr;
        if (ktdbOpenObject(dict, lsm->layerStatesDictionaryId(false), KtDb::kForRead) != Morv::eOk)
            return names;
        std::unique_ptr<KtDbDictionaryIterator> it(dict->newIterator());
        for (; it && !it->done(); it->next())
            names.push_back(it->name());
        dict->close();
        return names;
    }

    // Whether the layer is off in the drawing saved by savedStates.
    bool savedLayerIsOff(const char* name) {
        // Reads the file written by the last savedStates call, so that call must come first.
        KtDbDatabase saved(false);
        EXPECT_EQ(saved.readDxfFile(path), Morv::eOk);
        KtDbLayerTable* table = nullptr;
        EXPECT_EQ(ktdbOpenObject(table, saved.layerTableId(), KtDb::kForRead), Morv::eOk);
        KtDbLayerTableRecord* layer = nullptr;
        // A missing table or layer leaves found false; the failure is reported and the layer is
        // taken as not off.
        const bool found = table && table->getAt(name, layer, KtDb::kForRead) == Morv::eOk;
        if (table)
            table->close();
        EXPECT_TRUE(found) << name;
        const bool off = found && layer->isOff();
        if (found)
            layer->close();
        return off;
    }

    QMainWindow frame;
    std::string path;
};

TEST_F(StateCommands, LayerStateDeleteThenCloseRemovesTheStateFromTheDrawing) {
    // Both states are in the drawing before the command opens its own window.
    saveStates({{"Keep", QmRestoreMask::kAll}, {"Gone", QmRestoreMask::kAll}});
    bool asked = false;
    // The command opens the window and blocks, so both handlers are registered beforehand. The
    // delete dialog's handler is registered inside, before the click that opens it.
    whenModal<CQmLayerStateManWindow>(
        [&](CQmLayerStateManWindow* w) {
            // The row of "Gone" by its text.
            for (int r = 0; r < w->list()->stateModel().rowCount(); ++r)
                if (w->list()->stateModel().index(r, 0).data().toString() == "Gone")
                    w->list()->selectRows({r});
            whenModal<CQmDeleteLayerStateDlg>(
                [&](CQmDeleteLayerStateDlg* d) {
                    asked = true;
                    button(d, kQmDeleteThis)->click();
                },
                300, &pending);
            button(w, 3043)->click();
            // Only Keep is left in the list once this one is deleted.
            EXPECT_EQ(w->list()->stateModel().rowCount(), 1);
            button(w, 3062)->click();
        },
        300, &pending);
    // Runs the manager as the command does; the file check below shows the deletion reached the
    // drawing after the window closed.
    qmRunLayerStateManager();
    EXPECT_TRUE(asked);
    EXPECT_EQ(savedStates(), std::vector<std::string>{"Keep"});
}

TEST_F(StateCommands, LayerStateRenameThenCloseKeepsTheStateUnderItsNewNameOnly) {
    // Plan uses the Isolate mask so it can be told apart from Site after the rename.
    saveStates({{"Plan", QmRestoreMask::kIsolate}, {"Site", QmRestoreMask::kAll}});
    whenModal<CQmLayerStateManWindow>(
        [&](CQmLayerStateManWindow* w) {
            button(w, 3042)->click(); // the first row, selected on opening
            // If no editor opened, nothing is typed and the name check below fails.
            if (QLineEdit* editor = inPlaceEditor(w)) {
                typeInto(editor, "Ground floor");
                QTest::keyClick(editor, Qt::Key_Return);
                settle();
            }
            button(w, 3062)->click();
        },
        300, &pending);
    qmRunLayerStateManager();
    std::vector<std::string> names = savedStates();
    // Sorted because the order of the saved dictionary is not part of the check.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ground floor", "Site"}));
    prepare();
    manager().loadStates();
    // Read back from the drawing, the renamed state still carries its Isolate mask.
    ASSERT_NE(manager().listedStates().find("Ground floor"), nullptr);
    EXPECT_EQ(manager().listedStates().find("Ground floor")->state->restoreMask(),
              QmRestoreMask::kIsolate);
}

TEST_F(StateCommands, LayerStateRestoreMakesTheStatesCurrentLayerCurrent) {
    // The state records Walls as current and Doors as off.
    prepare();
    ASSERT_NE(manager().saveStateByName("Doors off", ""), nullptr);
    auto& entry = *manager().listedStates().find("Doors off");
    entry.state->setCurrentLayer("Walls");
    for (auto& info : entry.infos) {
        info->setWasCurrent(info->name() == "Walls");
        if (info->name() == "Doors")
            info->setFlags(info->flags() | QmLayerFlag::kOff);
    }
    ASSERT_EQ(manager().writeStates(), 1);
    // Furniture is made current first, so a restore that makes Walls current is visible.
    ASSERT_EQ(ktedSetVarString("CLAYER", "Furniture"), kRtNorm);

    // 3061 restores the selected state, the only one, and ends the window.
    whenModal<CQmLayerStateManWindow>([&](CQmLayerStateManWindow* w) { button(w, 3061)->click(); },
                                      300, &pending);
    qmRunLayerStateManager();

    std::string clayer;
    ASSERT_EQ(ktedGetVarString("CLAYER", clayer), kRtNorm);
    EXPECT_EQ(clayer, "Walls");
    // savedStates also writes the file that the header and layer checks below read.
    EXPECT_EQ(savedStates(), std::vector<std::string>{"Doors off"});
    KtDbDatabase saved(false);
    ASSERT_EQ(saved.readDxfFile(path), Morv::eOk);
    // The saved header holds Walls as the current layer, and Doors is off in the saved drawing.
    EXPECT_EQ(saved.headerVar("$CLAYER").value_or(""), "Walls");
    EXPECT_TRUE(savedLayerIsOff("Doors"));
}

// Import of a state file in the window: one that replaces a state of the same name is taken
// without the question whether to apply it; one that is new and applied ends the window with
// 3044, and the command writes the layers.
TEST_F(StateCommands, LayerStateImportReplacesOrAppliesAStateFile) {
    // Night exists in the drawing with the full mask before the import.
    saveStates({{"Night", QmRestoreMask::kAll}});
    const std::string las = home.folder() + "/night.las";
    {
        // A state file for Night is written with the description Doors off and Doors turned off,
        // so an import shows whether it was taken.
        prepare();
        CQmLayerStateManDlg::Entry* e = manager().saveStateByName("Night", "Doors off");
        ASSERT_NE(e, nullptr);
        for (auto& info : e->infos)
            if (info->name() == "Doors")
                info->setFlags(info->flags() | QmLayerFlag::kOff);
        ASSERT_EQ(manager().writeStateFile(las, *e), 1);
    }

    // Replacing: asked once (Yes), then the window stays open.
    service.answerFile(las);
    service.answerMessage(IDYES);
    whenModal<CQmLayerStateManWindow>(
        [&](CQmLayerStateManWindow* w) {
            // After replacing, the window stays open with a single row.
            button(w, 3044)->click();
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->list()->stateModel().rowCount(), 1);
            button(w, 3062)->click();
        },
        300, &pending);
    qmRunLayerStateManager();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("\"Night\""), std::string::npos);
    prepare();
    manager().loadStates();
    // The description from the file replaced the stored one.
    EXPECT_EQ(manager().listedStates().find("Night")->state->description(), "Doors off");

    // New and applied: the layers change in the drawing.
    ASSERT_TRUE(manager().deleteStateByName("Night"));
    ASSERT_EQ(manager().writeStates(), 1);
    service.clear();
    service.answerFile(las);
    // The Yes now answers whether to restore the imported state.
    service.answerMessage(IDYES); // restore it now
    // No close click: applying the import ends the window itself.
    whenModal<CQmLayerStateManWindow>([&](CQmLayerStateManWindow* w) { button(w, 3044)->click(); },
                                      300, &pending);
    qmRunLayerStateManager();
    EXPECT_EQ(savedStates(), std::vector<std::string>{"Night"});
    // The file holds Night, and Doors is off, written by the command.
    EXPECT_TRUE(savedLayerIsOff("Doors"));
}

TEST_F(StateCommands, LayerStateSaveCancelledWritesTheStatesBackUnchanged) {
    saveStates({{"One", QmRestoreMask::kAll}, {"Two", QmRestoreMask::kIsolate}});
    // The drawing's states as written before the command, for comparison afterwards.
    const std::vector<std::string> before = savedStates();
    bool asked = false;
    // Cancel in the save dialog ends LAYERSTATESAVE.
    whenModal<CQmSaveLayerStateDlg>(
        [&](CQmSaveLayerStateDlg* d) {
            asked = true;
            button(d, kKtUiIdCancel)->click();
        },
        300, &pending);
    LayerStateSaveCmd();
    EXPECT_TRUE(asked);
    // The file lists the same states, and Two keeps its Isolate mask.
    EXPECT_EQ(savedStates(), before);
    prepare();
    manager().loadStates();
    EXPECT_EQ(manager().listedStates().find("Two")->state->restoreMask(), QmRestoreMask::kIsolate);
}

TEST_F(StateCommands, WithoutTheDesktopBothCommandsSaySoAndChangeNothing) {
    // Without a frame, this process is not used at all: each command runs in a separate batch
    // process.
    ktedSetMorvFrame(nullptr);
    const std::string in = home.folder() + "/in.dxf";
    // The input is the fresh drawing, which holds no states.
    ASSERT_EQ(db->saveAs(in), Morv::eOk);
    for (const char* command : {"LAYERSTATE", "LAYERSTATESAVE"}) {
        SCOPED_TRACE(command);
        const std::string out = home.folder() + "/batch.dxf";
        // Paths are quoted with single quotes since they may contain spaces.
        BatchRun run =
            runBriskoRun("'" + in + "' --load '" + std::string(BRISKO_MODULE_DIR) +
                         "/libQmLayerApps.so' --command " + command + " -o '" + out + "'");
        // The run ends with status 0 and prints that the command opens a window.
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(std::string(command) + " opens a window"), std::string::npos)
            << run.output;
        KtDbDatabase saved(false);
        ASSERT_EQ(saved.readDxfFile(out), Morv::eOk);
        KtDbLayerStateManager* lsm = saved.getLayerStateManager();
        // The output drawing has either no state manager or no state dictionary.
        EXPECT_TRUE(!lsm || lsm->layerStatesDictionaryId(false).isNull());
    }
}

} // namespace
