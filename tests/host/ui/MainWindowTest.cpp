/*
 * Drives the main window as a user would: clicks and keys over the drawing view, menu entries
 * added by modules, layout and document tabs, closing and quitting with a changed drawing, and the
 * window's saved placement. The fixture registers two test commands in their own group, opens a
 * new drawing with layouts and a line each on Walls and Doors, switches to model space and zooms
 * to the extents once the window is shown. Each test feeds its user steps through runUiSession,
 * one step per prompt. The last test runs the built program in a child process, with a settings
 * folder of its own, and checks its exit status and the picture it writes.
 */
#include "BriskoCommandLine.h"
#include "BriskoDrawingView.h"
#include "BriskoGuiInput.h"
#include "BriskoMainWindow.h"
#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "KtApDocManager.h"
#include "KtDbLayerTableRecord.h"
#include "KtEdCommandStack.h"
#include "KtEdPick.h"
#include "KtUiMenu.h"
#include "LayoutDrawing.h"
#include "UiSession.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace {

// Both test commands go in this group, so TearDown can remove them with one call.
constexpr const char* kGroup = "UI_MAINWINDOW_TEST";

// These are globals because registered command functions take no arguments; SetUp clears them.
std::string g_picked; // the layer of what PICKTEST picked, or the result code
int g_menuRuns = 0;

// Reads the entity's tag list and keeps the string of group code 8, its layer; if the code appears
// more than once, the last wins, and with none the result is empty. The list is freed before
// returning.
std::string layerOf(const ktds_name name) {
    resbuf* list = ktdbEntGet(name);
    std::string layer;
    for (resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == 8 && rb->resval.rstring)
            layer = rb->resval.rstring;
    ktutRelRb(list);
    return layer;
}

// Asks for a nested pick and frees the containers list it returns. It records the layer on a pick
// and "result N" otherwise, so a test can compare the cancel and error codes too.
void pickCommand() {
    ktds_name ent;
    ktds_point pt;
    ktds_matrix xf;
    resbuf* refs = nullptr;
    int r = ktedNEntSelP("Select object: ", ent, pt, 0, xf, &refs);
    ktutRelRb(refs);
    g_picked = r == kRtNorm ? layerOf(ent) : "result " + std::to_string(r);
}

void menuCommand() {
    ++g_menuRuns;
}

// Start point in group codes 10/20 and end point in 11/21, written as text through std::to_string;
// the entity goes into model space on the given layer.
KtDbObjectId addLine(KtDbDatabase& db, const char* layer, double x0, double y0, double x1,
                     double y1) {
    auto* line = new KtDbEntity("LINE", "AcDbLine");
    KtDbTagList& t = line->tagsForWrite();
    t.append(10, std::to_string(x0));
    t.append(20, std::to_string(y0));
    t.append(11, std::to_string(x1));
    t.append(21, std::to_string(y1));
    return addEntity(db.modelSpaceId(), layer, line);
}

// Several rounds, because handling one event (a show, a resize) can post more before the view is
// laid out.
void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Press and release at the same point, both with the matching global position, as one left click.
void click(QWidget* w, QPointF at) {
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// A main window over one new drawing with the layouts of LayoutDrawing and two lines in
// model space, on Walls and on Doors, shown in model space.
class MainWindow : public testing::Test {
protected:
    void SetUp() override {
        g_picked.clear();
        g_menuRuns = 0;
        KtEdCommandStack* stack = ktedRegCmds();
        stack->addCommand(kGroup, "PICKTEST", "PICKTEST", KtEd::kModal, pickCommand);
        stack->addCommand(kGroup, "MENUTEST", "MENUTEST", KtEd::kModal, menuCommand);
        window = std::make_unique<BriskoMainWindow>();
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        LayoutDrawing layouts(*db);
        addLine(*db, "Walls", 0, 0, 100, 0);
        addLine(*db, "Doors", 0, 50, 100, 50);
        // Runs MODEL so that every test starts in model space.
        ASSERT_EQ(ktedCommandItems({"MODEL"}), kRtNorm);
        window->resize(900, 700);
        window->show();
        settle();
        // Zooming waits until the window is shown and settled, so the view knows its real size.
        window->currentView()->zoomExtents();
        settle();
    }
    void TearDown() override {
        window.reset();
        ktDocManagerPtr()->closeAll();
        // Removes the test commands last, after the window and documents that could still run
        // them.
        ktedRegCmds()->removeGroup(kGroup);
    }
    void type(const char* text) { typeLine(window->commandLine()->inputLine(), text); }

    std::unique_ptr<BriskoMainWindow> window;
    KtDbDatabase* db = nullptr;
};

TEST_F(MainWindow, AClickInTheViewAnswersAPickPromptWithTheEntityUnderIt) {
    BriskoDrawingView* view = window->currentView();
    ASSERT_NE(view, nullptr);
    // The user's aperture says 0: what a click off the line picks comes from the view's box.
    ASSERT_EQ(ktedSetPickAperture(0), Morv::eOk);
    struct Case {
        KtGePoint3d at;
        double pixelsOff;
        std::string picked;
    };
    // (30,0) lies on the Walls line and (50,50) on the Doors line. (50,25) is 25 units from each
    // line, so nothing is there and the pick gives kRtError.
    const std::vector<Case> cases = {
        {{30, 0, 0}, 0, "Walls"},
        {{50, 50, 0}, 2, "Doors"},
        {{50, 25, 0}, 0, "result " + std::to_string(kRtError)},
    };
    for (const Case& c : cases) {
        g_picked.clear();
        bool takenBetweenCommands = true;
        runUiSession(*window->input(),
                     {
                         [&] {
                             // A point submitted while no command is waiting must be refused; the
                             // loop checks that it was.
                             takenBetweenCommands = window->input()->submitPoint(30, 0, 1);
                             type("PICKTEST");
                         },
                         [&] { click(view, view->toWidget(c.at) + QPointF(0, c.pixelsOff)); },
                     });
        EXPECT_FALSE(takenBetweenCommands);
        EXPECT_EQ(g_picked, c.picked) << c.at.x << "," << c.at.y;
    }
    // Sets the aperture to 0.5 after the test.
    ktedSetPickAperture(0.5);
}

TEST_F(MainWindow, KeysTypedOverTheViewGoToTheCommandLine) {
    BriskoDrawingView* view = window->currentView();
    auto typeOnView = [&](const QString& text) {
        for (QChar c : text) {
            // The key code is the upper-case character, while the event text keeps the typed one,
            // as a real key press has both.
            QKeyEvent key(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(view, &key);
        }
        pressKey(view, Qt::Key_Return);
    };
    // The first line runs MENUTEST once; PICKTEST then waits at its prompt and Escape cancels it,
    // so it records kRtCan.
    runUiSession(*window->input(), {
                                       [&] { typeOnView("menutest"); },
                                       [&] { typeOnView("picktest"); },
                                       [&] { pressKey(view, Qt::Key_Escape); },
                                   });
    EXPECT_EQ(g_menuRuns, 1);
    EXPECT_EQ(g_picked, "result " + std::to_string(kRtCan));
}

TEST_F(MainWindow, AModuleMenuEntryRunsItsCommandAndGoesWhenTakenAway) {
    // The icon is passed as bytes with a length; sizeof minus one leaves out the string's ending
    // NUL.
    const char svg[] = "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                       "<rect width='16' height='16' fill='red'/></svg>";
    ASSERT_EQ(ktuiAddMenuCommand("Format", "Test Entry", "MENUTEST", svg, sizeof svg - 1),
              Morv::eOk);
    // No Layers menu is shown by default: this entry creates one, and removing it takes the menu
    // away again.
    ASSERT_EQ(ktuiAddMenuCommand("Layers", "Own Menu Entry", "MENUTEST"), Morv::eOk);
    // The same command under the same menu is refused as a duplicate.
    ASSERT_EQ(ktuiAddMenuCommand("Format", "Again", "MENUTEST"), Morv::eDuplicateKey);
    // A command that is not registered is still accepted, but its entry is hidden.
    ASSERT_EQ(ktuiAddMenuCommand("Format", "Gone", "NO_SUCH_COMMAND"), Morv::eOk);

    QAction* format = window->moduleAction("Format", "MENUTEST");
    QAction* own = window->moduleAction("Layers", "MENUTEST");
    ASSERT_NE(format, nullptr);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(window->menuTitled("Layers"), nullptr);
    EXPECT_TRUE(window->menuTitled("Format")->actions().contains(format));
    EXPECT_FALSE(format->icon().isNull());
    EXPECT_TRUE(format->isVisible());
    // A command that is not registered gets no visible entry.
    EXPECT_FALSE(window->moduleAction("Format", "NO_SUCH_COMMAND")->isVisible());

    runUiSession(*window->input(), {
                                       [&] { format->trigger(); },
                                       [&] { own->trigger(); },
                                   });
    EXPECT_EQ(g_menuRuns, 2);

    EXPECT_EQ(ktuiRemoveMenuCommand("Format", "MENUTEST"), Morv::eOk);
    EXPECT_EQ(ktuiRemoveMenuCommand("Layers", "MENUTEST"), Morv::eOk);
    EXPECT_EQ(ktuiRemoveMenuCommand("Format", "NO_SUCH_COMMAND"), Morv::eOk);
    // The entry is gone already, so a second removal reports the key as not found.
    EXPECT_EQ(ktuiRemoveMenuCommand("Format", "MENUTEST"), Morv::eKeyNotFound);
    EXPECT_EQ(window->moduleAction("Format", "MENUTEST"), nullptr);
    EXPECT_EQ(window->menuTitled("Layers"), nullptr);
}

TEST_F(MainWindow, LayoutTabsSwitchThroughTheRuntimeAndFollowIt) {
    QTabBar* tabs = window->layoutTabsOf(ktDocManagerPtr()->curDocument());
    ASSERT_NE(tabs, nullptr);
    // Model plus the two layouts of LayoutDrawing.
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Model");
    EXPECT_EQ(tabs->currentIndex(), 0);
    // Switching the tab goes through the runtime as a LAYOUT command, which then shows in the
    // command history.
    runUiSession(*window->input(), {
                                       [&] { tabs->setCurrentIndex(2); },
                                   });
    EXPECT_FALSE(db->tilemode());
    EXPECT_EQ(KtDbLayoutManager(db).getActiveLayoutName(), tabs->tabText(2).toStdString());
    EXPECT_TRUE(window->commandLine()->historyText().contains("Command: LAYOUT"));
    // A command elsewhere that switches layouts moves the tab.
    runUiSession(*window->input(), {
                                       [&] { type("MODEL"); },
                                   });
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(MainWindow, ClosingTheWindowWithAChangedDrawingAsksThroughTheRuntime) {
    QStringList asked;
    // Records the prompt shown. With no keyword it presses Escape; otherwise it clicks the keyword
    // button whose text matches.
    auto answer = [&](const char* keyword) {
        asked << window->commandLine()->promptText();
        if (!keyword)
            pressKey(window->commandLine()->inputLine(), Qt::Key_Escape);
        for (QPushButton* b : window->commandLine()->keywordButtons())
            if (keyword && b->text() == keyword)
                b->click();
    };
    // -LAYER New Extra and an empty line add a layer, so the drawing is changed when the window
    // closes.
    runUiSession(*window->input(), {
                                       [&] { type("-LAYER"); },
                                       [&] { type("New"); },
                                       [&] { type("Extra"); },
                                       [&] { type(""); },
                                       [&] { window->close(); },
                                       [&] { answer(nullptr); },
                                   });
    // Escape at the question keeps the drawing and the session.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().startsWith("Save changes to")) << asked.front().toStdString();
    EXPECT_EQ(ktDocManagerPtr()->documentCount(), 1);
    EXPECT_FALSE(window->input()->ended());

    runUiSession(*window->input(), {
                                       [&] { window->close(); },
                                       [&] { answer("No"); },
                                   });
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(ktDocManagerPtr()->documentCount(), 0);
    EXPECT_TRUE(window->input()->ended());
    EXPECT_EQ(window->documentTabs()->count(), 0);
}

TEST_F(MainWindow, TheTabMarksAChangeMadeOutsideAnyCommand) {
    QTemporaryDir dir;
    // Saving clears the changed flag, so the tab starts without its mark.
    ASSERT_EQ(db->saveAs((dir.path() + "/saved.dxf").toStdString()), Morv::eOk);
    ASSERT_FALSE(db->isModified());
    // A command that changes nothing shows the saved state.
    ASSERT_EQ(ktedCommandItems({"ZOOM", "E"}), kRtNorm);
    ASSERT_FALSE(db->isModified());
    settle();
    const QString saved = window->documentTabs()->tabText(0);
    EXPECT_FALSE(saved.endsWith(" *")) << saved.toStdString();
    // A palette changes a layer between commands.
    KtDbLayerTable* table = nullptr;
    ASSERT_EQ(ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead), Morv::eOk);
    KtDbObjectId walls;
    ASSERT_EQ(table->getAt("Walls", walls), Morv::eOk);
    table->close();
    KtDbLayerTableRecord* layer = nullptr;
    // The layer is opened and changed directly, with no command running, as a palette would do.
    ASSERT_EQ(ktdbOpenObject(layer, walls, KtDb::kForWrite), Morv::eOk);
    ASSERT_EQ(layer->setIsFrozen(true), Morv::eOk);
    layer->close();
    settle();
    EXPECT_EQ(window->documentTabs()->tabText(0), saved + " *");
}

TEST_F(MainWindow, QuitAsksForAChangedDrawingAsClosingTheWindowDoes) {
    QString asked;
    // Here the session is driven by the window's own runSession instead of the default loop, so
    // QUIT ends it the way the program would.
    runUiSession(*window->input(),
                 {
                     [&] { type("-LAYER"); },
                     [&] { type("New"); },
                     [&] { type("Extra"); },
                     [&] { type(""); },
                     [&] { type("QUIT"); },
                     [&] {
                         asked = window->commandLine()->promptText();
                         // The second keyword button answers No.
                         window->commandLine()->keywordButtons().at(1)->click(); // No
                     },
                 },
                 [&] { return window->runSession(); });
    EXPECT_TRUE(asked.startsWith("Save changes to")) << asked.toStdString();
    EXPECT_EQ(ktDocManagerPtr()->documentCount(), 0);
    EXPECT_TRUE(window->input()->ended());
}

TEST_F(MainWindow, SavingANewDrawingOnClosingAsksForItsFileInADialog) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("kept.dxf").toStdString();
    BriskoScriptedUiService dialogs;
    BriskoUiService* previous = briskoSetUiService(&dialogs);
    // Answers are used in order: the first file dialog is cancelled, the second returns the file.
    dialogs.answerCancel(BriskoScriptedUiService::Kind::FileDialog);
    dialogs.answerFile(file);
    auto closeAndSave = [&] {
        runUiSession(*window->input(), {
                                           [&] { type("CLOSE"); },
                                           [&] { type("Yes"); },
                                       });
    };
    closeAndSave();
    // The dialog cancelled: nothing saved, the drawing stays.
    EXPECT_EQ(ktDocManagerPtr()->documentCount(), 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
    EXPECT_TRUE(window->documentTabs()->tabText(0).endsWith(" *")) << "unsaved changes show";
    closeAndSave();
    briskoSetUiService(previous);
    // One request per CLOSE; the second is the Save Drawing As file dialog.
    ASSERT_EQ(dialogs.requests().size(), 2u);
    EXPECT_EQ(dialogs.requests()[1].kind, BriskoScriptedUiService::Kind::FileDialog);
    EXPECT_EQ(dialogs.requests()[1].text, "Save Drawing As");
    EXPECT_EQ(ktDocManagerPtr()->documentCount(), 0);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
}

TEST_F(MainWindow, ThePlaceOfTheWindowAndItsDocksAreKeptBetweenRuns) {
    window->resize(777, 555);
    // The command line is moved from its default bottom dock to the top, so restoring it can be
    // told apart from a default.
    window->addDockWidget(Qt::TopDockWidgetArea, window->commandLine());
    window->saveWindowState();
    window.reset();
    window = std::make_unique<BriskoMainWindow>();
    EXPECT_EQ(window->dockWidgetArea(window->commandLine()), Qt::BottomDockWidgetArea);
    window->restoreWindowState();
    EXPECT_EQ(window->size(), QSize(777, 555));
    EXPECT_EQ(window->dockWidgetArea(window->commandLine()), Qt::TopDockWidgetArea);
}

TEST_F(MainWindow, TheFirstStartTakesFourFifthsOfTheScreenInTheMiddle) {
    window.reset();
    // Without the saved MainWindow key, the next start is a first start.
    BriskoRegKey::deleteKey(briskoHostServices()->userRegistryProductRootKey() + "\\MainWindow");
    window = std::make_unique<BriskoMainWindow>();
    // A small size first, so the size checked next comes from restoreWindowState alone.
    window->resize(window->minimumSizeHint());
    window->restoreWindowState();
    const QRect area = window->screen()->availableGeometry();
    const QRect placed = window->geometry();
    EXPECT_NEAR(placed.width(), area.width() * 0.8, 1);
    EXPECT_NEAR(placed.height(), area.height() * 0.8, 1);
    EXPECT_NEAR(placed.center().x(), area.center().x(), 1);
    EXPECT_NEAR(placed.center().y(), area.center().y(), 1);
}

// ---- The program ----------------------------------------------------------------------------

struct AppRun {
    // The exit code, or -1 when the program did not exit normally.
    int status;
    std::string output;
};

// Runs the program with its settings in a folder of their own.
AppRun runApp(const std::string& settings, const std::string& args) {
    // BRISKO_CONFIG_HOME gives the run its own settings folder; paths are single-quoted for the
    // shell, and stderr is merged into the output.
    std::string cmd =
        "BRISKO_CONFIG_HOME='" + settings + "' '" + BRISKO_APP + "' " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    AppRun run{-1, {}};
    char buf[4096];
    std::size_t n;
    // Reads until the pipe is closed, so all the output is kept for the failure message.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        run.output.append(buf, n);
    int status = ::pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(BriskoScreenshot, WritesAPngOfTheAskedSizeAndExitsAsTheBatchRunnerDoes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string png = dir.filePath("shot.png").toStdString();
    const std::string drawing = std::string("'") + BRISKO_FIXTURES + "/layout/two_viewports.dxf'";
    struct Case {
        std::string args;
        int status;
        bool writes;
    };
    // Status 0 is success. A bad command gives 3 but still writes the picture. A missing drawing
    // gives 1, and so does --dialog when the command opens no window. Bad arguments give 2: a size
    // with no height, no drawing, no --screenshot, or --dialog with no command.
    const std::vector<Case> cases = {
        {"--screenshot '" + png + "' " + drawing + " --size 640x480 --command MODEL", 0, true},
        {"--screenshot '" + png + "' " + drawing + " --command NO_SUCH_COMMAND", 3, true},
        {"--screenshot '" + png + "' '" + dir.filePath("missing.dxf").toStdString() + "'", 1,
         false},
        {"--screenshot '" + png + "' " + drawing + " --size 640", 2, false},
        {"--screenshot '" + png + "'", 2, false},
        {drawing + " --command MODEL", 2, false},
        // --dialog pictures the window the last command opens: the Layer State Manager of
        // the module loaded at start; a command that opens none writes nothing.
        {"--screenshot '" + png + "' " + drawing + " --command LAYERSTATE --dialog", 0, true},
        {"--screenshot '" + png + "' " + drawing + " --size 640x480 --command MODEL --dialog", 1,
         false},
        {"--screenshot '" + png + "' " + drawing + " --dialog", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The picture is removed before each case, so an image left by the one before cannot pass
        // for a write.
        QFile::remove(QString::fromStdString(png));
        AppRun run = runApp(dir.path().toStdString(), c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        QImage image(QString::fromStdString(png));
        EXPECT_EQ(!image.isNull(), c.writes);
        // Only a successful run without --dialog has to match the size asked for, 640x480.
        if (c.status == 0 && c.args.find("--dialog") == std::string::npos) {
            EXPECT_EQ(image.size(), QSize(640, 480));
        } else if (c.status == 0) {
            // The dialog, smaller than the main window of 1280x800.
            EXPECT_LT(image.width(), 1280);
            EXPECT_LT(image.height(), 800);
        }
    }
}

} // namespace
