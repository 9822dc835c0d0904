// ZOOM and PAN: typed, from the View menu, transparently inside another command's prompt,
// and refused where there is no view.

#include "BriskoCommandLine.h"
#include "BriskoDrawingView.h"
#include "BriskoGuiInput.h"
#include "BriskoMainWindow.h"
#include "KtApDocManager.h"
#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtEdCommandStack.h"
#include "UiSession.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Group of the test command, removed in TearDown so SetUp can register it again for the next test.
constexpr const char* kGroup = "UI_ZOOMPAN_TEST";

// Global because the registered command is a plain function with no context.
std::vector<std::string> g_points; // what ASKPOINT got, or the result code

// Registered modal, so it cannot run inside another command; it records the point as whole
// numbers, or the result code when no point came.
void askPointCommand() {
    ktds_point p = {0, 0, 0};
    int r = ktedGetPoint(nullptr, "Point: ", p);
    g_points.push_back(r == kRtNorm ? std::to_string(int(p[0])) + "," + std::to_string(int(p[1]))
                                    : "result " + std::to_string(r));
}

// Five rounds of events let show, layout and resize reach the view; the count is fixed, not waited
// on.
void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// How the view looks: the drawing point in its middle and pixels per drawing unit.
struct Look {
    KtGePoint3d centre;
    double scale;
};

// A main window over a new drawing with two lines, (0,0)-(100,0) and (0,50)-(100,50), in
// model space, shown offscreen at a known size.
class ZoomPan : public testing::Test {
protected:
    // The view exists only after the window is shown and settled, so currentView is read last.
    void SetUp() override {
        g_points.clear();
        ktedRegCmds()->addCommand(kGroup, "ASKPOINT", "ASKPOINT", KtEd::kModal, askPointCommand);
        window = std::make_unique<BriskoMainWindow>();
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        addLine(0, 0, 100, 0);
        addLine(0, 50, 100, 50);
        window->resize(900, 700);
        window->show();
        settle();
        view = window->currentView();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        // The window goes before the documents it shows are closed.
        window.reset();
        ktDocManagerPtr()->closeAll();
        ktedRegCmds()->removeGroup(kGroup);
    }

    // Group codes 10 and 20 hold the start point, 11 and 21 the end, written as text; an ASSERT
    // failure ends only this helper.
    void addLine(double x0, double y0, double x1, double y1) {
        auto* line = new KtDbEntity("LINE", "AcDbLine");
        KtDbTagList& t = line->tagsForWrite();
        for (auto [code, v] : {std::pair{10, x0}, {20, y0}, {11, x1}, {21, y1}})
            t.append(code, std::to_string(v));
        KtDbBlockTableRecord* space = nullptr;
        ASSERT_EQ(ktdbOpenObject(space, db->modelSpaceId(), KtDb::kForWrite), Morv::eOk);
        KtDbObjectId id;
        ASSERT_EQ(space->appendKtDbEntity(id, line), Morv::eOk);
        line->close();
        space->close();
    }

    Look look() const {
        // Maps the widget's centre pixel to the drawing.
        return {view->toWorld(QPointF(view->width() / 2.0, view->height() / 2.0)),
                view->pixelsPerUnit()};
    }
    // True when the view shows the drawing point.
    bool shows(const KtGePoint3d& p) const {
        return QRectF(view->rect()).contains(view->toWidget(p));
    }
    QAction* viewMenuEntry(const QString& text) const {
        // Menu texts may carry & mnemonics, which are stripped before comparing; nullptr if no
        // entry matches.
        for (QAction* a : window->menuTitled("View")->actions())
            if (a->text().remove('&') == text)
                return a;
        return nullptr;
    }
    void type(const char* text) { typeLine(window->commandLine()->inputLine(), text); }

    std::unique_ptr<BriskoMainWindow> window;
    KtDbDatabase* db = nullptr;
    BriskoDrawingView* view = nullptr;
};

void expectLook(const Look& got, const Look& want, const char* what) {
    // Relative tolerance plus 1e-6 so centres at or near 0 still compare.
    EXPECT_NEAR(got.centre.x, want.centre.x, 1e-6 * std::abs(want.centre.x) + 1e-6) << what;
    EXPECT_NEAR(got.centre.y, want.centre.y, 1e-6 * std::abs(want.centre.y) + 1e-6) << what;
    EXPECT_NEAR(got.scale, want.scale, 1e-9 * want.scale) << what;
}

TEST_F(ZoomPan, ZoomOptionsChangeTheViewAndPreviousGoesBackThroughThem) {
    // The lines span 0..100 by 0..50, so extents centres the view on (50,25).
    ASSERT_EQ(ktedCommandItems({"ZOOM", "Extents"}), kRtNorm);
    const Look extents = look();
    EXPECT_NEAR(extents.centre.x, 50, 1e-6);
    EXPECT_NEAR(extents.centre.y, 25, 1e-6);
    EXPECT_TRUE(shows({0, 0, 0}) && shows({100, 50, 0}));
    // The drawing fills the width or the height but for the margin.
    EXPECT_GT(std::max(100 * extents.scale / view->width(), 50 * extents.scale / view->height()),
              0.9);

    ASSERT_EQ(ktedCommandItems({"ZOOM", "2"}), kRtNorm);
    // From extents scale s, "2" gives 2s; "0.25x" then gives 2s times 0.25, that is s/2.
    expectLook(look(), {extents.centre, extents.scale * 2}, "2");
    ASSERT_EQ(ktedCommandItems({"ZOOM", "0.25x"}), kRtNorm);
    expectLook(look(), {extents.centre, extents.scale / 2}, "0.25x");
    const Look quarter = look();

    // A window, by the option or by a corner given at once, fills the view exactly.
    for (const char* how : {"Window", ""}) {
        // Both passes ask for the same window; with how empty nothing is inserted and the first
        // corner answers the option prompt directly.
        std::vector<std::string> items{"ZOOM", "10,10", "30,20"};
        if (*how)
            items.insert(items.begin() + 1, how);
        ASSERT_EQ(ktedCommandItems(items), kRtNorm) << how;
        // Window (10,10)-(30,20) is 20 by 10 centred on (20,15); the smaller ratio makes the whole
        // window fit.
        const double fits = std::min(view->width() / 20.0, view->height() / 10.0);
        expectLook(look(), {{20, 15, 0}, fits}, how);
    }

    // Previous walks back: the first window, the quarter, the half, extents.
    ASSERT_EQ(ktedCommandItems({"ZOOM", "P"}), kRtNorm);
    expectLook(look(), {{20, 15, 0}, std::min(view->width() / 20.0, view->height() / 10.0)},
               "back to the first window");
    ASSERT_EQ(ktedCommandItems({"ZOOM", "P"}), kRtNorm);
    expectLook(look(), quarter, "back to the quarter");
    ASSERT_EQ(ktedCommandItems({"ZOOM", "P"}), kRtNorm);
    // The third P, to s*2, is not checked.
    ASSERT_EQ(ktedCommandItems({"ZOOM", "P"}), kRtNorm);
    expectLook(look(), extents, "back to extents");
}

TEST_F(ZoomPan, AllShowsTheLimitsTooAndPanMovesThePicture) {
    db->setHeaderPoint("$LIMMIN", {-400, -300, 0});
    db->setHeaderPoint("$LIMMAX", {20, 20, 0});
    // The limits reach (-400,-300), which ZOOM A must show along with the lines while Extents
    // shows the lines only.
    ASSERT_EQ(ktedCommandItems({"ZOOM", "A"}), kRtNorm);
    EXPECT_TRUE(shows({-400, -300, 0}) && shows({100, 50, 0}));
    ASSERT_EQ(ktedCommandItems({"ZOOM", "E"}), kRtNorm);
    EXPECT_FALSE(shows({-400, -300, 0}));

    // What showed at the base point shows at the second point; Enter at the second point
    // takes the base point as the displacement.
    const Look before = look();
    // Base (10,5) to (30,-5) moves the picture by (20,-10), so the drawing point at the centre
    // moves by (-20,+10).
    ASSERT_EQ(ktedCommandItems({"PAN", "10,5", "30,-5"}), kRtNorm);
    expectLook(look(), {{before.centre.x - 20, before.centre.y + 10, 0}, before.scale}, "two");
    // (-20,10) as displacement undoes the first pan's (20,-10) exactly.
    ASSERT_EQ(ktedCommandItems({"PAN", "-20,10", ""}), kRtNorm);
    expectLook(look(), before, "displacement");
    // Previous goes back past the second pan only, so PAN records views too.
    ASSERT_EQ(ktedCommandItems({"ZOOM", "P"}), kRtNorm);
    expectLook(look(), {{before.centre.x - 20, before.centre.y + 10, 0}, before.scale}, "back");
}

TEST_F(ZoomPan, WrongAnswersAreAskedAgainAndAWindowWithoutAreaFails) {
    const Look before = look();
    // A negative factor and a word that is no option are told, and the prompt asks again.
    ASSERT_EQ(ktedCommandItems({"ZOOM", "-2", "big", "0x", "3"}), kRtNorm);
    expectLook(look(), {before.centre, before.scale * 3}, "3");
    const Look tripled = look();
    EXPECT_TRUE(window->commandLine()->historyText().contains(
        "Requires a point, a positive scale factor or an option keyword."));
    // Corners 5,5 and 5,40 share x, so the window has zero width; the command fails and the view
    // keeps its look.
    EXPECT_EQ(ktedCommandItems({"ZOOM", "W", "5,5", "5,40"}), kRtError);
    EXPECT_TRUE(window->commandLine()->historyText().contains("The window has no area"));
    expectLook(look(), tripled, "no area");
    // Enter leaves the view as it is.
    EXPECT_EQ(ktedCommandItems({"ZOOM", ""}), kRtNorm);
    expectLook(look(), tripled, "Enter");
}

TEST_F(ZoomPan, ZoomRunsInsideAnotherCommandsPromptWhichAsksAgain) {
    const Look before = look();
    BriskoGuiInput& input = *window->input();
    // Each step runs when the input waits: ASKPOINT waits for a point, 'ZOOM 2 doubles the scale
    // inside it, 'PAN 0,0 1,0 moves the centre by -1 in x, and 7,8 finally answers ASKPOINT.
    runUiSession(input, {
                            [&] { type("ASKPOINT"); },
                            [&] { type("'ZOOM"); },
                            [&] { type("2"); },
                            [&] { type("'PAN"); },
                            [&] { type("0,0"); },
                            [&] { type("1,0"); },
                            [&] { type("7,8"); },
                        });
    // Only 7,8 reached ASKPOINT; the points typed for the transparent PAN did not.
    EXPECT_EQ(g_points, (std::vector<std::string>{"7,8"}));
    expectLook(look(), {{before.centre.x - 1, before.centre.y, 0}, before.scale * 2}, "inside");
    // A command that may not run inside another is refused there.
    runUiSession(input, {
                            [&] { type("ASKPOINT"); },
                            [&] { type("'ASKPOINT"); },
                            [&] { type("1,1"); },
                        });
    // The refused 'ASKPOINT leaves 1,1 as the outer command's answer.
    EXPECT_EQ(g_points, (std::vector<std::string>{"7,8", "1,1"}));
}

TEST_F(ZoomPan, TheViewMenuRunsTheCommandsAsIfTyped) {
    QAction* extents = viewMenuEntry("Zoom Extents");
    QAction* zoomWindow = viewMenuEntry("Zoom Window");
    QAction* pan = viewMenuEntry("Pan");
    ASSERT_TRUE(extents && zoomWindow && pan);
    // Zooming in first makes Zoom Extents change the view.
    ASSERT_EQ(ktedCommandItems({"ZOOM", "4"}), kRtNorm);
    auto clickAt = [&](const KtGePoint3d& p) {
        const QPointF at = view->toWidget(p);
        // A press with the left button held, then a release with no button held.
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, view->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(view, &e);
        }
    };
    // Filled in by steps during the session, each read by the comma operator just before the next
    // menu entry or command runs.
    Look afterExtents{}, afterWindow{};
    // Outside a command the menu runs ZOOM Extents, then ZOOM Window picked by two clicks; inside
    // ASKPOINT the Extents entry runs transparently and 3,4 then answers the prompt.
    runUiSession(*window->input(), {
                                       [&] { extents->trigger(); },
                                       [&] { afterExtents = look(), zoomWindow->trigger(); },
                                       [&] {
                                           clickAt({40, 10, 0});
                                       },
                                       [&] {
                                           clickAt({60, 20, 0});
                                       },
                                       // Inside a command: the command goes on asking.
                                       [&] { afterWindow = look(), type("ASKPOINT"); },
                                       [&] { extents->trigger(); },
                                       [&] { type("3,4"); },
                                   });
    EXPECT_NEAR(afterExtents.centre.x, 50, 1e-6);
    EXPECT_NEAR(afterExtents.centre.y, 25, 1e-6);
    // The clicked window (40,10)-(60,20) centres on (50,15); clicks land on whole pixels, hence
    // the wider tolerance.
    EXPECT_NEAR(afterWindow.centre.x, 50, 0.5);
    EXPECT_NEAR(afterWindow.centre.y, 15, 0.5);
    expectLook(look(), afterExtents, "extents inside ASKPOINT");
    EXPECT_EQ(g_points, (std::vector<std::string>{"3,4"}));
    const QString history = window->commandLine()->historyText();
    // The two menu runs outside a command log as Command: ZOOM, the one inside ASKPOINT as 'ZOOM.
    EXPECT_EQ(history.count("Command: ZOOM"), 2) << history.toStdString();
    EXPECT_TRUE(history.contains("'ZOOM")) << history.toStdString();
}

// Where there is no view (the batch runner), ZOOM and PAN say so and fail.
TEST(ZoomPanWithoutAView, FailsSayingThereIsNoView) {
    // Collects all text the editor writes so the message can be searched.
    struct Recorder : KtEdOutputSink {
        std::string text;
        void write(std::string_view t) override { text += t; }
    } out;
    // The previous sink is put back at the end.
    KtEdOutputSink* before = ktedSetOutputSink(&out);
    KtApDocument* doc = nullptr;
    ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
    // The transparent form is refused the same way.
    for (const std::vector<std::string>& items : std::vector<std::vector<std::string>>{
             {"ZOOM", "E"}, {"PAN", "0,0", "1,1"}, {"'ZOOM", "2"}}) {
        out.text.clear();
        EXPECT_EQ(ktedCommandItems(items), kRtError) << items.front();
        EXPECT_NE(out.text.find("There is no drawing view"), std::string::npos) << out.text;
    }
    ktDocManagerPtr()->closeAll();
    ktedSetOutputSink(before);
}

} // namespace
