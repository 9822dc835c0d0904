// The drawing view, painted offscreen and judged by its pixels: colours, layer rules applied
// without building the caches again, viewports with their own frozen layers and overrides,
// zooming, panning, clicks, and repainting when the drawing changes.

#include "BriskoDrawingView.h"
#include "BriskoViewCache.h"
#include "DrawingBuilders.h"
#include "GeomDrawing.h"
#include "KtApDocManager.h"
#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLayout.h"
#include "KtDbLayoutManager.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtDbXref.h"
#include "KtEdPick.h"
#include "KtEdRedraw.h"
#include "KtEdSysVar.h"
#include "KtGeDrawWalker.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace {

// Opaque colours; every comparison ORs the alpha byte in, so a pixel's alpha never matters.
constexpr QRgb kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u;

// Opens the object for write, applies the change and closes it. A failed open makes ASSERT_EQ
// return from this helper only, so the calling test goes on.
template <class T> void edit(KtDbObjectId id, const std::function<void(T&)>& change) {
    T* obj = nullptr;
    ASSERT_EQ(ktdbOpenObject(obj, id, KtDb::kForWrite), Morv::eOk);
    change(*obj);
    obj->close();
}

KtCmColor indexColor(int index) {
    KtCmColor c;
    c.setColorIndex(index);
    return c;
}

KtCmColor trueColor(QRgb rgb) {
    KtCmColor c;
    c.setRGB(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
             static_cast<std::uint8_t>(qBlue(rgb)));
    return c;
}

KtDbObjectId addLayer(KtDbDatabase& db, const char* name, const KtCmColor& color) {
    return ::addLayer(db, name, [&color](KtDbLayerTableRecord* rec) { rec->setColor(color); });
}

KtDbObjectId addLine(KtDbObjectId block, KtDbObjectId layer, double x1, double y1, double x2,
                     double y2) {
    return ::addLine(block, layer, {x1, y1, 0}, {x2, y2, 0});
}

KtDbObjectId addInsert(KtDbObjectId space, KtDbObjectId block, KtDbObjectId layer, double x,
                       double y) {
    return addBlockReference(space, block, layer, {x, y, 0});
}

// A floating viewport of the sheet at (cx, cy) of w x h looking at model space around
// (vx, vy), viewHeight high.
KtDbObjectId addViewport(KtDbObjectId paper, KtDbObjectId layer, int number, double cx, double cy,
                         double w, double h, double vx, double vy, double viewHeight) {
    const ViewportPlace place{{cx, cy, 0}, w, h, {vx, vy, 0}, viewHeight};
    return ::addViewport(paper, layer, number, &place);
}

// True when a pixel within radius of p has the colour.
bool inkNear(const QImage& img, QPointF p, QRgb rgb, int radius = 1) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            // Coordinates are truncated to whole pixels before the search. Neighbours outside the
            // image are skipped, so a point near the edge is checked only on its inside part.
            QPoint q(static_cast<int>(p.x()) + dx, static_cast<int>(p.y()) + dy);
            if (img.rect().contains(q) && (img.pixel(q) | 0xFF000000u) == (rgb | 0xFF000000u))
                return true;
        }
    return false;
}

// Any pixel of the rectangle with the colour.
bool inkIn(const QImage& img, QRectF r, QRgb rgb) {
    // The rectangle is widened to whole pixels and clipped to the image, so an area partly outside
    // is searched only where it overlaps.
    QRect box = r.toAlignedRect().intersected(img.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if ((img.pixel(x, y) | 0xFF000000u) == (rgb | 0xFF000000u))
                return true;
    return false;
}

void send(QWidget& w, QEvent::Type type, QPointF pos, Qt::MouseButton button) {
    // A release reports no buttons held. A move reports no changed button but the given one held,
    // as in a drag. A press reports both.
    Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent ev(type, pos, w.mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                   held, Qt::NoModifier);
    QApplication::sendEvent(&w, &ev);
}

void click(QWidget& w, QPointF pos) {
    send(w, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton);
}

class DrawingView : public testing::Test {
protected:
    void SetUp() override {
        // The view is 400 by 300 pixels; the dash, zoom window and cursor checks below rely on
        // these sizes.
        view.resize(400, 300);
        view.setDatabase(&db);
    }
    // Grabbing paints the widget offscreen, so every shot goes through the view's paint path.
    QImage shot() { return view.grab().toImage(); }

    KtDbDatabase db;
    BriskoDrawingView view;
};

TEST_F(DrawingView, DrawsEntitiesInTheirResolvedColours) {
    KtDbObjectId red = addLayer(db, "RED", indexColor(1));
    KtDbObjectId sienna = addLayer(db, "SIENNA", trueColor(0xFFA0522Du));
    KtDbObjectId white = addLayer(db, "WHITE", indexColor(7));
    KtDbObjectId ms = db.modelSpaceId();
    KtDbObjectId block = addBlock(db, "B");
    KtDbObjectId inBlock = addLine(block, db.layerZero(), 0, 0, 100, 0);
    // Colour index 0 is ByBlock, so the line inside B takes the colour of whichever reference
    // draws it.
    edit<KtDbEntity>(inBlock, [](KtDbEntity& e) { e.setColorIndex(0); });

    struct Case {
        const char* what;
        std::function<KtDbObjectId(double y)> make;
        QRgb dark, light;
    };
    // Expected ink per scheme: index 1 red, 3 green and 5 blue, true colours as given, and index 7
    // white on the dark background and black on the light one.
    const Case cases[] = {
        {"ByLayer, index colour", [&](double y) { return addLine(ms, red, 0, y, 100, y); }, kRed,
         kRed},
        {"own index colour over its layer's",
         [&](double y) {
             KtDbObjectId id = addLine(ms, red, 0, y, 100, y);
             edit<KtDbEntity>(id, [](KtDbEntity& e) { e.setColorIndex(3); });
             return id;
         },
         0xFF00FF00u, 0xFF00FF00u},
        {"own true colour",
         [&](double y) {
             KtDbObjectId id = addLine(ms, red, 0, y, 100, y);
             edit<KtDbEntity>(id, [](KtDbEntity& e) { e.setTrueColor(0x3366CC, 5); });
             return id;
         },
         0xFF3366CCu, 0xFF3366CCu},
        {"ByLayer, layer in true colour",
         [&](double y) { return addLine(ms, sienna, 0, y, 100, y); }, 0xFFA0522Du, 0xFFA0522Du},
        {"colour 7 follows the scheme", [&](double y) { return addLine(ms, white, 0, y, 100, y); },
         kWhite, kBlack},
        {"ByBlock takes the reference's colour",
         [&](double y) {
             KtDbObjectId id = addInsert(ms, block, red, 0, y);
             edit<KtDbEntity>(id, [](KtDbEntity& e) { e.setColorIndex(5); });
             return id;
         },
         0xFF0000FFu, 0xFF0000FFu},
    };
    // Case i is a line at y 10·i from x 0 to 100. The window from (-10, -10) to (110, 10·n) holds
    // them all, and each line is checked at its middle (50, 10·i).
    const int n = static_cast<int>(std::size(cases));
    for (int i = 0; i < n; ++i)
        cases[i].make(10.0 * i);
    view.zoomWindow({-10, -10, 0}, {110, 10.0 * n, 0});
    for (bool dark : {true, false}) {
        view.setDarkScheme(dark);
        QImage img = shot();
        // Pixel (2, 2) is away from every line, so it shows the scheme's background.
        EXPECT_EQ(img.pixel(2, 2) | 0xFF000000u, dark ? kBlack : kWhite);
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(inkNear(img, view.toWidget({50, 10.0 * i, 0}),
                                dark ? cases[i].dark : cases[i].light))
                << cases[i].what << (dark ? " (dark)" : " (light)");
    }
}

TEST_F(DrawingView, LayerRulesApplyWhenPaintingWithoutBuildingAgain) {
    KtDbObjectId plain = addLayer(db, "PLAIN", indexColor(1));
    KtDbObjectId refs = addLayer(db, "REFS", indexColor(1));
    KtDbObjectId inner = addLayer(db, "INNER", indexColor(1));
    KtDbObjectId block = addBlock(db, "B");
    addLine(block, db.layerZero(), 0, 10, 100, 10); // takes the reference's layer
    addLine(block, inner, 0, 20, 100, 20);
    KtDbObjectId ms = db.modelSpaceId();
    addLine(ms, plain, 0, 0, 100, 0);
    addInsert(ms, block, refs, 0, 0);
    view.zoomWindow({-10, -10, 0}, {110, 30, 0});
    // The first shot builds the caches; the count read after it must hold through every later
    // step.
    shot();
    const int builds = view.cacheBuilds();

    struct Step {
        const char* what;
        KtDbObjectId layer;
        std::function<void(KtDbLayerTableRecord&)> change;
        bool plainShown, zeroShown, innerShown;
    };
    // Each step starts from the state the one before left. The three flags say whether PLAIN's
    // line at y 0, B's layer-0 line at y 10 (on REFS through the reference) and B's INNER line at
    // y 20 show.
    const Step steps[] = {
        {"freeze", plain, [](auto& l) { l.setIsFrozen(true); }, false, true, true},
        {"thaw", plain, [](auto& l) { l.setIsFrozen(false); }, true, true, true},
        {"turn off", plain, [](auto& l) { l.setIsOff(true); }, false, true, true},
        {"turn on", plain, [](auto& l) { l.setIsOff(false); }, true, true, true},
        {"freeze the reference's layer", refs, [](auto& l) { l.setIsFrozen(true); }, true, false,
         false},
        {"thaw it", refs, [](auto& l) { l.setIsFrozen(false); }, true, true, true},
        // An off reference hides what is on its layer and on layer 0, nothing else.
        {"turn the reference's layer off", refs, [](auto& l) { l.setIsOff(true); }, true, false,
         true},
        {"turn it on", refs, [](auto& l) { l.setIsOff(false); }, true, true, true},
        {"freeze a layer inside the reference", inner, [](auto& l) { l.setIsFrozen(true); }, true,
         true, false},
    };
    for (const Step& s : steps) {
        edit<KtDbLayerTableRecord>(s.layer, s.change);
        QImage img = shot();
        EXPECT_EQ(inkNear(img, view.toWidget({50, 0, 0}), kRed), s.plainShown) << s.what;
        EXPECT_EQ(inkNear(img, view.toWidget({50, 10, 0}), kRed), s.zeroShown) << s.what;
        EXPECT_EQ(inkNear(img, view.toWidget({50, 20, 0}), kRed), s.innerShown) << s.what;
    }
    // After nine layer changes, each painted, no cache was built again.
    EXPECT_EQ(view.cacheBuilds(), builds);

    // A layer's new colour shows at once, again without building anything.
    edit<KtDbLayerTableRecord>(plain, [](auto& l) { l.setColor(indexColor(5)); });
    EXPECT_TRUE(inkNear(shot(), view.toWidget({50, 0, 0}), 0xFF0000FFu));
    EXPECT_EQ(view.cacheBuilds(), builds);
}

// Objects on a locked layer fade towards the background by LAYLOCKFADECTL per cent.
TEST_F(DrawingView, ObjectsOnLockedLayersFadeByTheChosenShare) {
    KtDbObjectId layer = addLayer(db, "LOCKED", indexColor(1));
    addLine(db.modelSpaceId(), layer, 0, 0, 100, 0);
    view.zoomWindow({-10, -10, 0}, {110, 10, 0});
    // Computed once; the view is not zoomed again, so this widget point stays on the line for
    // every case.
    const QPointF on = view.toWidget({50, 0, 0});
    ASSERT_EQ(ktedSetVarInt("LAYLOCKFADECTL", 50), kRtNorm);
    edit<KtDbLayerTableRecord>(layer, [](auto& l) { l.setIsLocked(true); });
    struct Case {
        bool dark;
        int fade;
        QRgb ink;
    };
    // The red channel moves the chosen share of the way to the background. At 50% that is about
    // 128 red on black and about 127 green and blue on white; 90% leaves about 26 red, and 0
    // leaves pure red.
    for (Case c : {Case{true, 50, qRgb(128, 0, 0)}, Case{false, 50, qRgb(255, 127, 127)},
                   Case{true, 90, qRgb(26, 0, 0)}, Case{true, 0, kRed}}) {
        view.setDarkScheme(c.dark);
        ASSERT_EQ(ktedSetVarInt("LAYLOCKFADECTL", c.fade), kRtNorm);
        view.update();
        QImage img = shot();
        EXPECT_TRUE(inkNear(img, on, c.ink)) << c.fade << (c.dark ? " dark" : " light");
        // With no fade the faded colour is red itself, so the not-red check applies only above
        // zero.
        if (c.fade > 0) {
            EXPECT_FALSE(inkNear(img, on, kRed)) << c.fade;
        }
    }
    // The fade share goes back to 50 so that later tests start from the same variable.
    ASSERT_EQ(ktedSetVarInt("LAYLOCKFADECTL", 50), kRtNorm);
    edit<KtDbLayerTableRecord>(layer, [](auto& l) { l.setIsLocked(false); });
    EXPECT_TRUE(inkNear(shot(), on, kRed)) << "unlocked: its own colour again";
}

TEST_F(DrawingView, RepaintsWhenTheDrawingChanges) {
    KtDbObjectId red = addLayer(db, "RED", indexColor(1));
    KtDbObjectId block = addBlock(db, "B");
    KtDbObjectId ms = db.modelSpaceId();
    addLine(ms, red, 0, 0, 100, 100);
    addInsert(ms, block, red, 0, 0);
    view.zoomWindow({0, 0, 0}, {100, 100, 0});
    // cross is (80, 20), on the second diagonal added later from (0, 100) to (100, 0). low is (50,
    // 5), on the line later added to block B at y 5.
    const QPointF cross = view.toWidget({80, 20, 0}), low = view.toWidget({50, 5, 0});
    ASSERT_FALSE(inkNear(shot(), cross, kRed));
    const int builds = view.cacheBuilds();

    // Entities of model space are brought up to date one by one.
    KtDbObjectId added = addLine(ms, red, 0, 100, 100, 0);
    EXPECT_TRUE(inkNear(shot(), cross, kRed));
    // The value after tag 11 becomes 50, and the expected point shows the line then runs from (0,
    // 100) to (50, 0). At height 75 it is at x 12.5, and (80, 20) is left bare.
    edit<KtDbEntity>(added, [](KtDbEntity& e) {
        e.tagsForWrite().set(static_cast<std::size_t>(e.tags().find(11)), "50");
    });
    QImage moved = shot();
    EXPECT_FALSE(inkNear(moved, cross, kRed)) << "the line's old end is gone";
    EXPECT_TRUE(inkNear(moved, view.toWidget({12.5, 75, 0}), kRed));
    edit<KtDbEntity>(added, [](KtDbEntity& e) { e.erase(); });
    EXPECT_FALSE(inkNear(shot(), view.toWidget({12.5, 75, 0}), kRed));
    // Adding, changing and erasing a model space entity cost no new cache build.
    EXPECT_EQ(view.cacheBuilds(), builds);

    // A change in a block definition shows wherever the block is referenced.
    addLine(block, db.layerZero(), 0, 5, 100, 5);
    EXPECT_TRUE(inkNear(shot(), low, kRed));
}

TEST_F(DrawingView, FollowsRedrawRequests) {
    KtDbObjectId red = addLayer(db, "RED", indexColor(1));
    KtDbObjectId line = addLine(db.modelSpaceId(), red, 0, 50, 100, 50);
    view.zoomWindow({0, 0, 0}, {100, 100, 0});
    ktds_name name;
    ASSERT_EQ(ktdbGetJdsName(name, line), Morv::eOk);
    const QPointF on = view.toWidget({50, 50, 0});
    const QRgb highlight = 0xFFFFFF00u; // on the dark scheme

    struct Step {
        int mode;
        bool red, highlighted;
    };
    const Step steps[] = {
        {kKtedRedrawHide, false, false},
        {kKtedRedrawShow, true, false},
        {kKtedRedrawHighlight, true, true},
        {kKtedRedrawUnhighlight, true, false},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(ktedRedraw(name, s.mode), kRtNorm);
        QImage img = shot();
        // The highlight is dashed: somewhere along the line it shows.
        bool lit = inkIn(img, QRectF(on.x() - 40, on.y() - 1, 80, 2), highlight);
        // A strip 80 px wide and 2 px tall around the line's middle, wide enough for both the red
        // line and some dashes of the highlight.
        EXPECT_EQ(inkIn(img, QRectF(on.x() - 40, on.y() - 1, 80, 2), kRed), s.red) << s.mode;
        EXPECT_EQ(lit, s.highlighted) << s.mode;
    }
}

TEST_F(DrawingView, ShowsThePickBoxOrTheCrosshairAtTheCursor) {
    const QPointF cursor(200, 150);
    // The move puts the cursor at (200, 150) before any pick mode is set, so each mode paints its
    // mark there.
    send(view, QEvent::MouseMove, cursor, Qt::NoButton);
    struct Case {
        BriskoDrawingView::PickMode mode;
        bool box, crosshair;
    };
    for (Case c : {Case{BriskoDrawingView::PickMode::None, false, false},
                   Case{BriskoDrawingView::PickMode::Object, true, false},
                   Case{BriskoDrawingView::PickMode::Point, false, true}}) {
        view.setPickMode(c.mode);
        QImage img = shot();
        // A point 5 px right of the cursor is lit by either mark. Only the box's edge reaches (5,
        // 3) off it, and only the crosshair's horizontal line reaches x 10 on the cursor's row.
        EXPECT_EQ(inkNear(img, cursor + QPointF(5, 0), kWhite, 0), c.box || c.crosshair);
        EXPECT_EQ(inkNear(img, cursor + QPointF(5, 3), kWhite, 0), c.box);
        EXPECT_EQ(inkNear(img, QPointF(10, cursor.y()), kWhite, 0), c.crosshair);
    }
}

TEST(DrawingViewLifetime, ForgetsADrawingThatGoesAway) {
    auto db = std::make_unique<KtDbDatabase>();
    addLine(db->modelSpaceId(), db->layerZero(), 0, 0, 10, 10);
    BriskoDrawingView view;
    view.resize(200, 100);
    view.setDatabase(db.get());
    // The first grab paints while the database still exists.
    view.grab();
    // Destroying the database must clear the view's pointer before the next paint, which then
    // shows only the black background.
    db.reset();
    EXPECT_EQ(view.database(), nullptr);
    QImage img = view.grab().toImage();
    EXPECT_EQ(img.pixel(100, 50) | 0xFF000000u, kBlack);
}

// Layout1 with two viewports side by side, both looking at the same part of model space.
// "Furniture" is frozen in the left one; "Walls" is red in the left one only.
TEST_F(DrawingView, ViewportsShowModelSpaceWithTheirOwnFrozenLayersAndOverrides) {
    KtDbObjectId walls = addLayer(db, "Walls", indexColor(7));
    KtDbObjectId furniture = addLayer(db, "Furniture", indexColor(3));
    KtDbObjectId frames = addLayer(db, "Frames", indexColor(8));
    KtDbObjectId ms = db.modelSpaceId();
    addLine(ms, walls, -200, 10, 300, 10);
    addLine(ms, furniture, 0, 50, 100, 50);
    KtDbObjectId paper = db.paperSpaceId();
    // Viewport 1 covers the sheet. Viewports 2 and 3 are 120 by 120 at paper x 75 and 225, each
    // looking at model (50, 50) with a view height of 120, so one paper unit shows one model unit.
    addViewport(paper, frames, 1, 150, 100, 300, 200, 150, 100, 200);
    KtDbObjectId left = addViewport(paper, frames, 2, 75, 100, 120, 120, 50, 50, 120);
    addViewport(paper, frames, 3, 225, 100, 120, 120, 50, 50, 120);
    edit<KtDbViewport>(left, [&](KtDbViewport& v) { v.freezeLayersInViewport({furniture}); });
    // The colour override is given for the left viewport only; elsewhere the layer keeps colour 7.
    edit<KtDbLayerTableRecord>(walls, [&](auto& l) { l.setColor(indexColor(1), left); });
    KtDbLayoutManager layouts(&db);
    ASSERT_EQ(layouts.setCurrentLayout("Layout1"), Morv::eOk);
    view.zoomExtents();
    QImage img = shot();

    // Model point (50, y) lies at paper x 75 in the left viewport and 225 in the right one.
    auto at = [&](double paperX, double modelY) {
        return view.toWidget({paperX, 100 + (modelY - 50), 0});
    };
    EXPECT_FALSE(inkNear(img, at(75, 50), 0xFF00FF00u)) << "frozen in the left viewport";
    EXPECT_TRUE(inkNear(img, at(225, 50), 0xFF00FF00u)) << "thawed in the right one";
    EXPECT_TRUE(inkNear(img, at(75, 10), kRed)) << "the left viewport's colour override";
    EXPECT_TRUE(inkNear(img, at(225, 10), kWhite)) << "the layer's own colour";
    // Nothing of model space outside the viewports: the line at y 10 stops at their edges.
    EXPECT_FALSE(inkNear(img, view.toWidget({150, 60, 0}), kWhite, 0));

    // Thawing in the viewport shows the layer there again.
    edit<KtDbViewport>(left, [&](KtDbViewport& v) { v.thawLayersInViewport({furniture}); });
    EXPECT_TRUE(inkNear(shot(), at(75, 50), 0xFF00FF00u));

    // With a viewport current, points are model space points seen through it.
    const QPointF inRight = at(225, 30);
    // With viewport 3 current, toWorld goes through it: paper point (225, 80) maps back to model
    // (50, 30).
    ASSERT_EQ(layouts.setCurrentViewportNumber(3), Morv::eOk);
    shot();
    KtGePoint3d p = view.toWorld(inRight);
    EXPECT_NEAR(p.x, 50, 0.5);
    EXPECT_NEAR(p.y, 30, 0.5);
    // Measured in view pixels, the pick box stays 5 across whatever world size the viewport gives
    // it.
    EXPECT_NEAR(view.pickBoxWorldSize() * view.pixelsPerUnit(), 5, 1e-9);
}

TEST_F(DrawingView, ZoomExtentsShowsEverything) {
    KtDbObjectId red = addLayer(db, "RED", indexColor(1));
    addLine(db.modelSpaceId(), red, -1000, -800, -900, -800);
    addLine(db.modelSpaceId(), red, 4000, 2500, 4100, 2500);
    // A tight window first, so zoomExtents has to move as well as scale to reach both far lines.
    view.zoomWindow({0, 0, 0}, {10, 10, 0});
    view.zoomExtents();
    QImage img = shot();
    // The outer end of each line; the extents run from (-1000, -800) to (4100, 2500).
    for (KtGePoint3d p : {KtGePoint3d{-1000, -800, 0}, KtGePoint3d{4100, 2500, 0}}) {
        QPointF w = view.toWidget(p);
        EXPECT_TRUE(QRectF(view.rect()).contains(w)) << p.x;
        EXPECT_TRUE(inkNear(img, w, kRed, 2)) << p.x;
    }
}

TEST_F(DrawingView, WheelZoomKeepsThePointUnderTheCursor) {
    addLine(db.modelSpaceId(), db.layerZero(), 0, 0, 100, 100);
    view.zoomExtents();
    const QPointF cursor(123, 77);
    // One wheel step is 120. The deltas zoom in twice, out three steps and in two, and after each
    // the world point under (123, 77) must stay within a relative 1e-9.
    for (int delta : {120, 120, -360, 240}) {
        KtGePoint3d before = view.toWorld(cursor);
        double scale = view.pixelsPerUnit();
        QWheelEvent ev(cursor, view.mapToGlobal(cursor), {}, {0, delta}, Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &ev);
        KtGePoint3d after = view.toWorld(cursor);
        EXPECT_NEAR(after.x, before.x, 1e-9 * std::abs(before.x) + 1e-9);
        EXPECT_NEAR(after.y, before.y, 1e-9 * std::abs(before.y) + 1e-9);
        EXPECT_EQ(view.pixelsPerUnit() > scale, delta > 0);
    }
}

TEST_F(DrawingView, ClicksAnswerWithTheWorldPointOrMakeAZoomWindow) {
    addLine(db.modelSpaceId(), db.layerZero(), 0, 0, 100, 100);
    view.zoomExtents();
    std::vector<KtGePoint3d> clicked;
    QObject::connect(&view, &BriskoDrawingView::pointClicked,
                     [&](KtGePoint3d p) { clicked.push_back(p); });

    std::vector<KtGePoint3d> moved;
    QObject::connect(&view, &BriskoDrawingView::cursorMoved,
                     [&](KtGePoint3d p) { moved.push_back(p); });
    send(view, QEvent::MouseMove, {150, 100}, Qt::NoButton);
    ASSERT_EQ(moved.size(), 1u);
    // cursorMoved reports the same world point that toWorld gives for that pixel.
    EXPECT_EQ(moved[0], view.toWorld({150, 100}));

    click(view, {150, 100});
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], view.toWorld({150, 100}));

    // Two clicks make a zoom window and answer nothing; so does a drag.
    for (bool drag : {false, true}) {
        view.zoomExtents();
        // The corners' world points are taken before the zoom so that the new view can be checked
        // against them.
        KtGePoint3d a = view.toWorld({100, 50}), b = view.toWorld({200, 150});
        view.startZoomWindow();
        if (drag) {
            send(view, QEvent::MouseButtonPress, {100, 50}, Qt::LeftButton);
            send(view, QEvent::MouseMove, {200, 150}, Qt::LeftButton);
            send(view, QEvent::MouseButtonRelease, {200, 150}, Qt::LeftButton);
        } else {
            click(view, {100, 50});
            click(view, {200, 150});
        }
        // Neither the two clicks nor the drag that made the zoom window reached pointClicked.
        EXPECT_EQ(clicked.size(), 1u);
        // The window fills the view: its centre is in the middle, its height all of it.
        QPointF centre = view.toWidget({(a.x + b.x) / 2, (a.y + b.y) / 2, 0});
        EXPECT_NEAR(centre.x(), view.width() / 2.0, 1e-6) << drag;
        EXPECT_NEAR(centre.y(), view.height() / 2.0, 1e-6) << drag;
        // The window is 100 by 100 pixels in a 400 by 300 view, so its height limits the zoom and
        // comes to fill all 300 pixels.
        EXPECT_NEAR(std::abs(view.toWidget(a).y() - view.toWidget(b).y()), view.height(), 1e-6);
    }

    // Panning with the middle button moves the drawing with the cursor.
    KtGePoint3d grabbed = view.toWorld({150, 100});
    send(view, QEvent::MouseButtonPress, {150, 100}, Qt::MiddleButton);
    send(view, QEvent::MouseMove, {180, 60}, Qt::MiddleButton);
    send(view, QEvent::MouseButtonRelease, {180, 60}, Qt::MiddleButton);
    KtGePoint3d now = view.toWorld({180, 60});
    // After the drag, the world point first under (150, 100) lies under (180, 60).
    EXPECT_NEAR(now.x, grabbed.x, 1e-9);
    EXPECT_NEAR(now.y, grabbed.y, 1e-9);
    EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(DrawingView, LinetypesAndLineweights) {
    KtDbObjectId dashed;
    {
        KtDbLinetypeTable* t = nullptr;
        ASSERT_EQ(ktdbOpenObject(t, db.linetypeTableId(), KtDb::kForWrite), Morv::eOk);
        auto* lt = new KtDbLinetypeTableRecord();
        lt->setName("DASHED");
        // The pattern is 10 units long: a dash of 5, then a gap of 5 given as a negative length.
        ASSERT_EQ(t->add(dashed, lt), Morv::eOk);
        lt->setPatternLength(10);
        lt->setNumDashes(2);
        lt->setDashLengthAt(0, 5);
        lt->setDashLengthAt(1, -5);
        lt->close();
        t->close();
    }
    KtDbObjectId red = addLayer(db, "RED", indexColor(1));
    KtDbObjectId line = addLine(db.modelSpaceId(), red, 0, 0, 1000, 0);
    edit<KtDbEntity>(line, [&](KtDbEntity& e) {
        e.setLinetype(dashed);
        e.setLineWeight(100); // 1 mm: four pixels
    });
    // Pixels along the line without ink, within the view.
    auto gaps = [&](double x0, double x1) {
        view.zoomWindow({x0, -1, 0}, {x1, 1, 0});
        QImage img = shot();
        QPointF from = view.toWidget({0, 0, 0}), to = view.toWidget({1000, 0, 0});
        // Counts columns from 2 px inside the line's ends and the view's sides, each checked over
        // a half-pixel strip 2 px tall on the line.
        int blank = 0;
        for (int x = std::max(2, int(from.x()) + 2);
             x < std::min(view.width() - 2, int(to.x()) - 2); ++x)
            blank += !inkIn(img, QRectF(x, from.y() - 1, 0.5, 2), kRed);
        return blank;
    };
    // 400 px over 40 units is 10 px per unit, so dashes are 50 px. Over 1200 units they are about
    // 1.7 px, and over 3000 units about 0.7 px, which must draw solid.
    EXPECT_GT(gaps(0, 40), 50) << "dashes of several pixels leave gaps";
    EXPECT_GT(gaps(-100, 1100), 10) << "dashes of a pixel and a half still do";
    EXPECT_EQ(gaps(-1000, 2000), 0) << "dashes under a pixel draw a solid line";

    view.zoomWindow({0, -50, 0}, {1000, 50, 0});
    QPointF mid = view.toWidget({500, 0, 0});
    for (bool on : {false, true}) {
        // $LWDISPLAY turns the display of lineweights on and off. With it on, the 1 mm weight
        // reaches 2 px above or below the line's middle.
        db.setHeaderVar("$LWDISPLAY", 290, on ? "1" : "0");
        view.update();
        QImage img = shot();
        EXPECT_EQ(inkNear(img, mid + QPointF(0, 2), kRed, 0) ||
                      inkNear(img, mid - QPointF(0, 2), kRed, 0),
                  on);
    }
}

// The cache decides at paint time what shows; it must agree with the draw walker's rules
// for every layer state and viewport.
TEST(DrawingViewCache, ShowsWhatTheWalkerShows) {
    using namespace geomtest;
    // The names and the checks say that negative colours mark OFF and REFOFF off and the third
    // argument freezes FROZEN and REFFROZEN. B holds lines on 0, ON and OFF, C holds B on 0 and a
    // line on REF, and model space places them on each kind of layer.
    auto db = load(
        drawing(layer("ON", 1) + layer("OFF", -2) + layer("FROZEN", 3, 1) + layer("REF", 6) +
                    layer("REFOFF", -4) + layer("REFFROZEN", 5, 1),
                block("B", 0, 0,
                      line("0", 1, 0, 1, 1) + line("ON", 2, 0, 2, 1, 0) + line("OFF", 3, 0, 3, 1)) +
                    block("C", 0, 0, insert("0", "B", 0, 0) + line("REF", 4, 0, 4, 1)),
                line("ON", 101, 0, 101, 1) + line("OFF", 102, 0, 102, 1) +
                    line("FROZEN", 103, 0, 103, 1) + insert("REF", "B", 0, 10) +
                    insert("REFOFF", "B", 0, 20) + insert("REFFROZEN", "B", 0, 30) +
                    insert("REFOFF", "C", 0, 40) + insert("ON", "C", 0, 50)));
    ASSERT_TRUE(db);
    KtDbObjectId ms = db->modelSpaceId();
    BriskoViewCache cache;
    // Built once; each change below reaches the cache only through refreshLayers, so the cache's
    // paint-time rules are compared with the walker.
    ASSERT_EQ(cache.build(ms), Morv::eOk);

    auto layerNamed = [&](const char* name) {
        KtDbLayerTable* t = nullptr;
        KtDbObjectId id;
        EXPECT_EQ(ktdbOpenObject(t, db->layerTableId(), KtDb::kForRead), Morv::eOk);
        t->getAt(name, id);
        t->close();
        return id;
    };
    // A viewport of no layout: the walker and the cache only read its frozen layers.
    auto* vp = new KtDbViewport();
    KtDbObjectId vpId;
    ASSERT_EQ(db->addKtDbObject(vpId, vp), Morv::eOk);
    // REF is frozen in this viewport only, so the second pass of each check differs from the
    // first.
    vp->freezeLayersInViewport({layerNamed("REF")});
    vp->close();

    struct Change {
        const char* layer;
        std::function<void(KtDbLayerTableRecord&)> change;
    };
    // Each change builds on those before it; the first, on ON, changes nothing and checks the
    // starting state.
    const Change changes[] = {
        {"ON", [](auto&) {}},
        {"FROZEN", [](auto& l) { l.setIsFrozen(false); }},
        {"REFFROZEN", [](auto& l) { l.setIsFrozen(false); }},
        {"REFOFF", [](auto& l) { l.setIsOff(false); }},
        {"ON", [](auto& l) { l.setIsFrozen(true); }},
        {"OFF", [](auto& l) { l.setIsOff(false); }},
        {"REF", [](auto& l) { l.setIsOff(true); }},
    };
    for (const Change& c : changes) {
        edit<KtDbLayerTableRecord>(layerNamed(c.layer), c.change);
        cache.refreshLayers();
        for (KtDbObjectId viewport : {KtDbObjectId(), vpId}) {
            std::vector<KtDbObjectId> walked;
            std::set<KtDbObjectId> seen;
            // seen keeps only the first item of each entity, in walk order, because shownEntities
            // lists entities rather than drawn items.
            KtGeDrawWalker(viewport).walk(ms, [&](const KtGeDrawItem& item) {
                if (seen.insert(item.entity).second)
                    walked.push_back(item.entity);
                return true;
            });
            EXPECT_EQ(cache.shownEntities(viewport), walked)
                << "after changing " << c.layer << (viewport.isNull() ? "" : " in the viewport");
        }
    }
}

// A build in parts while the drawing changes: entities walked before a change are brought up
// to date by the update that follows the build (the view holds the changes until then);
// those walked after it are walked as they are. The result is what a build now would give.
TEST(DrawingViewCache, ABuildInPartsEndsAsTheDrawingIs) {
    using namespace geomtest;
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += line("0", i, 0, i, 1);
    auto db = load(drawing("", "", lines));
    ASSERT_TRUE(db);
    const KtDbObjectId ms = db->modelSpaceId();
    const std::vector<KtDbObjectId> ids = KtGeDrawWalker::topLevelEntities(ms);
    ASSERT_EQ(ids.size(), 300u);

    BriskoViewCache cache;
    cache.beginBuild(ms);
    // A time already past: each part walks the few entities between two looks at the clock.
    ASSERT_FALSE(cache.buildSome(std::chrono::steady_clock::now()));
    ASSERT_TRUE(cache.isBuilding());
    ASSERT_GT(cache.itemCount(), 0u);
    ASSERT_LT(cache.itemCount(), 300u);
    // walked is how many entities the first part reached; the next assertion puts ids[1] and
    // ids[2] inside it, while ids[298] and ids[299] lie after it.
    const std::size_t walked = cache.itemCount();

    std::vector<KtDbObjectId> changed;
    auto moveUp = [](KtDbEntity& e) {
        // Tags 20 and 21 get 50 and 51, and visibleExtents must end with a top of y 51 from these
        // moved lines.
        e.tagsForWrite().set(static_cast<std::size_t>(e.tags().find(20)), "50");
        e.tagsForWrite().set(static_cast<std::size_t>(e.tags().find(21)), "51");
    };
    const KtDbObjectId walkedErased = ids[1], walkedMoved = ids[2];
    const KtDbObjectId laterErased = ids[299], laterMoved = ids[298];
    ASSERT_LT(2u, walked);
    edit<KtDbEntity>(walkedErased, [](KtDbEntity& e) { e.erase(); });
    edit<KtDbEntity>(walkedMoved, moveUp);
    edit<KtDbEntity>(laterErased, [](KtDbEntity& e) { e.erase(); });
    edit<KtDbEntity>(laterMoved, moveUp);
    const KtDbObjectId added = addLine(ms, db->layerZero(), 500, 0, 500, 1);
    changed = {walkedErased, walkedMoved, laterErased, laterMoved, added};

    int parts = 1;
    // Each part runs with a deadline already past, so the rest of the build takes several parts;
    // the loop ends when buildSome reports the build done.
    while (!cache.buildSome(std::chrono::steady_clock::now()))
        ++parts;
    EXPECT_GT(parts, 2);
    EXPECT_TRUE(cache.isBuilt());
    // The update gets every change, both those walked earlier and those walked later as they
    // already were.
    cache.update(changed);

    BriskoViewCache fresh;
    ASSERT_EQ(fresh.build(ms), Morv::eOk);
    // Entities brought up to date are painted after the others: compare as sets.
    std::vector<KtDbObjectId> shown = cache.shownEntities(), expected = fresh.shownEntities();
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    const KtGeExtents3d a = cache.visibleExtents(), b = fresh.visibleExtents();
    // The bottom must match a fresh build. The top of 51 comes from the moved lines, and the right
    // edge of 500 from the added line.
    EXPECT_EQ(a.minPoint.y, b.minPoint.y);
    EXPECT_EQ(a.maxPoint.y, 51);
    EXPECT_EQ(a.maxPoint.x, b.maxPoint.x);
    EXPECT_EQ(b.maxPoint.x, 500);
}

// The view hands the picker the index its cache gives, so that the first pick after
// opening does not walk the drawing again; later edits reach the picker through the
// drawing's reactors, so that each pick answers for the drawing as it is then.
TEST(DrawingViewPick, TheFirstPickUsesTheViewsIndexAndEditsKeepItRight) {
    using namespace geomtest;
    namespace fs = std::filesystem;
    // The drawing is opened through the document manager from a temporary file, which the test
    // removes at its end.
    const fs::path file = fs::temp_directory_path() / "brisko-view-pick.dxf";
    {
        std::ofstream out(file);
        out << drawing(layer("A", 1), "",
                       line("A", 0, 0, 10, 0) + line("A", 0, 0, 0, 10) + line("A", 20, 20, 30, 20));
    }
    KtApDocument* doc = nullptr;
    KtDbFileReport report;
    ASSERT_EQ(ktDocManagerPtr()->openDocument(doc, file.string(), &report), Morv::eOk);
    KtDbDatabase* db = doc->database();
    const KtDbObjectId ms = db->modelSpaceId();
    const std::vector<KtDbObjectId> ids = KtGeDrawWalker::topLevelEntities(ms);
    ASSERT_EQ(ids.size(), 3u);
    const KtDbObjectId across = ids[0], up = ids[1], apart = ids[2];

    {
        BriskoDrawingView view;
        view.resize(400, 300);
        view.setDatabase(db);
        // Before the first paint the picker still wants an index for model space.
        ASSERT_TRUE(ktedPickIndexWanted(db, ms));
        view.grab();
        // After the paint, pending events are processed before the picker is asked again.
        QCoreApplication::processEvents();
        EXPECT_FALSE(ktedPickIndexWanted(db, ms)) << "the view handed its index over";

        auto pickAt = [](double x, double y) {
            KtGePickResult r;
            // Uses a tolerance of 0.1 around the point; no hit gives a null id.
            return ktedPickAt({x, y, 0}, 0.1, r) ? r.entity : KtDbObjectId();
        };
        EXPECT_EQ(pickAt(5, 0), across);
        EXPECT_EQ(pickAt(25, 20), apart);
        EXPECT_EQ(pickAt(0, 0), up) << "the later of two is on top";

        struct Step {
            const char* what;
            std::function<void()> edit;
            double x, y;
            std::function<KtDbObjectId()> expected;
        };
        KtDbObjectId added;
        // Each step edits the drawing and picks at once with no paint between, so the answer
        // depends on the edit reaching the picker without the view.
        const Step steps[] = {
            {"erase the top one", [&] { edit<KtDbEntity>(up, [](auto& e) { e.erase(); }); }, 0, 0,
             [&] { return across; }},
            {"and bring it back",
             [&] {
                 KtDbEntity* e = nullptr;
                 // The erased entity is opened with erased objects allowed, and erase(false)
                 // brings it back.
                 ASSERT_EQ(ktdbOpenObject(e, up, KtDb::kForWrite, true), Morv::eOk);
                 e->erase(false);
                 e->close();
             },
             0, 0, [&] { return up; }},
            {"move one away",
             [&] {
                 edit<KtDbEntity>(apart, [](KtDbEntity& e) {
                     // Tags 20 and 21 set to -40 move the line to y -40, so (25, 20) hits nothing
                     // and (25, -40) hits it.
                     e.tagsForWrite().set(static_cast<std::size_t>(e.tags().find(20)), "-40");
                     e.tagsForWrite().set(static_cast<std::size_t>(e.tags().find(21)), "-40");
                 });
             },
             25, 20, [] { return KtDbObjectId(); }},
            {"where it went", [] {}, 25, -40, [&] { return apart; }},
            {"add one on top",
             [&] {
                 // The new vertical line crosses across at (5, 0) and, being later, is picked over
                 // it.
                 added = ::addLine(ms, db->layerZero(), {5, -5, 0}, {5, 5, 0});
             },
             5, 0, [&] { return added; }},
        };
        for (const Step& step : steps) {
            step.edit();
            EXPECT_EQ(pickAt(step.x, step.y), step.expected()) << step.what;
        }
    }
    // The document is closed before the file it came from is removed.
    ktDocManagerPtr()->closeAll();
    fs::remove(file);
}

// The sample drawing's layout: the plan viewport shows the dimensions (green, colour 3), the
// detail viewport freezes them and the site plan. Set BRISKO_VIEW_PNG_DIR to keep the pictures.
TEST(DrawingViewSample, LayoutViewportsFreezeTheirOwnLayers) {
    const std::string path = std::string(BRISKO_FIXTURES) + "/../../samples/floorplan.dxf";
    // The sample drawing is optional; without it the test is skipped, not failed.
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no sample drawing";
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDxfFile(path), Morv::eOk);
    ASSERT_EQ(ktdbResolveXrefs(&db, {}), Morv::eOk);
    BriskoDrawingView view;
    view.resize(1200, 850);
    view.setDatabase(&db);
    KtDbLayoutManager layouts(&db);
    const QString dir = qEnvironmentVariable("BRISKO_VIEW_PNG_DIR");

    // layouts().at(1) is taken as the sheet and at(0) as model space, as the checks below expect.
    ASSERT_EQ(layouts.setCurrentLayoutId(layouts.layouts().at(1)), Morv::eOk);
    view.zoomExtents();
    QImage layout = view.grab().toImage();
    // The viewports as the sample places them on the sheet.
    QRectF plan(view.toWidget({15, 282, 0}), view.toWidget({275, 54, 0}));
    QRectF detail(view.toWidget({282, 282, 0}), view.toWidget({402, 54, 0}));
    EXPECT_TRUE(inkIn(layout, plan, 0xFF00FF00u));
    EXPECT_FALSE(inkIn(layout, detail, 0xFF00FF00u));
    EXPECT_TRUE(inkIn(layout, detail, kWhite));

    ASSERT_EQ(layouts.setCurrentLayoutId(layouts.layouts().at(0)), Morv::eOk);
    view.zoomExtents();
    QImage model = view.grab().toImage();
    // In model space no viewport freezes anything, so green ink shows somewhere in the picture.
    EXPECT_TRUE(inkIn(model, model.rect(), 0xFF00FF00u));
    // Pictures are saved only when BRISKO_VIEW_PNG_DIR is set; the light one is grabbed again
    // after switching scheme.
    if (!dir.isEmpty()) {
        layout.save(dir + "/view-layout.png");
        model.save(dir + "/view-model.png");
        view.setDarkScheme(false);
        view.grab().toImage().save(dir + "/view-model-light.png");
    }
}

} // namespace
