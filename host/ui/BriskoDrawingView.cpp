#include "BriskoDrawingView.h"

#include "BriskoViewCache.h"
#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbDatabaseReactor.h"
#include "KtDbEntity.h"
#include "KtDbLayout.h"
#include "KtDbLayoutManager.h"
#include "KtEdEditorReactor.h"
#include "KtEdPick.h"
#include "KtEdRedraw.h"
#include "KtEdSysVar.h"
#include "KtGeTopLevelBounds.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr double kPickBoxPixels = 5;  // half the pick box
constexpr double kClickSlop = 4;      // a press and release closer than this is a click
constexpr double kFitMargin = 0.04;   // of the window, on each side, around zoom extents
constexpr double kWheelStep = 1.0015; // zoom per eighth of a degree of the wheel
// A scene that took longer than this (ms) to paint is not painted again for each step of a
// pan or a zoom: the last picture is moved and scaled until the user pauses.
constexpr qint64 kSlowScene = 40;
constexpr int kSettleMs = 120;
constexpr std::size_t kPreviousViews = 10; // kept for each layout, for ZOOM Previous
constexpr qint64 kWheelBurstMs = 600;      // wheel steps closer than this are one zoom
// How long the first part of a build walks before the frame is painted, and each later one.
// Opening a drawing reads it first: the first part is short enough that reading a drawing
// of a hundred thousand layers and showing it stays within a second.
constexpr int kFirstPartMs = 400;
constexpr int kLaterPartMs = 250;

double realOf(const KtDbTagList& t, int code, double fallback) {
    long i = t.findData(code);
    return i < 0 ? fallback : t.real(static_cast<std::size_t>(i)).value_or(fallback);
}

// A floating viewport as the view draws it.
struct Viewport {
    KtDbObjectId id;
    double cx = 0, cy = 0, w = 0, h = 0; // on the sheet
    BriskoViewXform toPaper;             // model space to the sheet
};

// How the view looks at one layout: the drawing point at the centre of the widget and
// pixels per drawing unit.
struct ViewState {
    double cx = 0, cy = 0, scale = 1;
    bool operator==(const ViewState&) const = default;
};

} // namespace

struct BriskoDrawingView::Impl : public KtDbDatabaseReactor, public KtEdView {
    BriskoDrawingView* view = nullptr;
    KtDbDatabase* db = nullptr;
    int redrawListener = 0;

    BriskoViewCache model, paper;
    bool modelDirty = true, paperDirty = true, layersDirty = false, viewportsDirty = true;
    bool marksDirty = false;
    std::vector<KtDbObjectId> modelChanged, paperChanged;
    int builds = 0;
    std::unordered_set<KtDbObjectId> hidden, highlighted;

    KtDbObjectId block; // what the view shows: model space or the current layout's block
    bool isPaper = false;
    std::vector<Viewport> viewports;
    KtDbObjectId currentViewport; // the floating viewport the user works in, or null
    QRectF sheet;                 // the paper, in paper units
    std::unordered_map<KtDbObjectId, ViewState> views;
    std::unordered_map<KtDbObjectId, std::vector<ViewState>> previous; // oldest first
    bool fitPending = true;
    std::optional<ViewState> fittedState; // the view as the last automatic fit left it
    bool partShown = true;                // the part of the build walked last was painted
    // While model space is walked in parts, a pick must not wait for the rest of the walk:
    // the boxes the picker's index needs take a fraction of the walk, and are found first,
    // in parts between events, and handed over. Any change to an entity or a block drops
    // them (the picker then makes its own).
    std::optional<KtGeTopLevelBounds> pickBounds;
    bool pickBoundsStarted = false; // for the build going on: once at most
    QElapsedTimer wheelBurst;

    // What the last scene was painted with.
    bool dark = true;
    bool lineweights = false;
    double ltscale = 1;
    int lwdefault = 25;
    int lockFade = 50;
    QImage scene;
    bool sceneValid = false;
    QTransform sceneToNow; // moves the last scene to where the view is now
    qint64 lastSceneMs = 0;
    QTimer settle;

    // System variables (TILEMODE, CVPORT, LWDISPLAY, LTSCALE, ...) change the picture; the
    // next paint compares what it shows with the drawing.
    struct VariableListener : public KtEdEditorReactor {
        BriskoDrawingView* view = nullptr;
        void sysVarChanged(const char*, bool) override { view->update(); }
    } variables;

    PickMode pickMode = PickMode::None;
    enum class Mode { Idle, ZoomFirst, ZoomSecond, Pan } mode = Mode::Idle;
    bool panning = false, leftDown = false, cursorInside = false;
    QPointF lastPos, pressPos, corner, cursor;

    // Reactor callbacks only take note and ask for a paint.
    void objectAppended(const KtDbDatabase*, const KtDbObject* o) override { changed(o); }
    void objectUnAppended(const KtDbDatabase*, const KtDbObject* o) override { changed(o); }
    void objectReAppended(const KtDbDatabase*, const KtDbObject* o) override { changed(o); }
    void objectModified(const KtDbDatabase*, const KtDbObject* o) override { changed(o); }
    void objectErased(const KtDbDatabase*, const KtDbObject* o, bool) override { changed(o); }
    void goodbye(const KtDbDatabase*) override {
        db = nullptr;
        forget();
        view->update();
    }

    void changed(const KtDbObject* o) {
        if (!o)
            return;
        const std::string& type = o->dxfName();
        if (const auto* e = KtDbEntity::cast(o)) {
            pickBounds.reset();
            // A vertex or an attribute changes what its owner shows.
            KtDbObjectId top = e->objectId();
            KtDbObjectId owner = e->ownerId();
            if (const auto* holder = KtDbEntity::cast(ktdbStubObject(owner))) {
                top = owner;
                owner = holder->ownerId();
            }
            if (type == "VIEWPORT")
                viewportsDirty = true;
            if (db && owner == db->modelSpaceId()) {
                note(modelChanged, modelDirty, top);
            } else if (!owner.isNull() && owner == paper.block()) {
                note(paperChanged, paperDirty, top);
            } else if (const auto* rec = KtDbBlockTableRecord::cast(ktdbStubObject(owner));
                       rec && rec->isLayout()) {
                // Another layout's sheet: built anew when that layout is shown.
                return;
            } else {
                // A block definition (or an entity of no block): any reference may show it.
                modelDirty = paperDirty = true;
            }
        } else if (type == "LAYER" || type == "LTYPE" || type == "XRECORD" ||
                   type == "DICTIONARY") {
            // Layer properties, linetypes and the viewport overrides kept in dictionaries.
            layersDirty = true;
        } else if (type == "LAYOUT") {
            viewportsDirty = true; // its paper or its current viewport
        } else if (type == "BLOCK_RECORD") {
            // Model space and the sheets are written whenever an entity joins them (which
            // the entity reports itself) or a layout is made current (which the next paint
            // sees); another block may be a changed reference.
            const auto* rec = KtDbBlockTableRecord::cast(o);
            if (!rec)
                return;
            pickBounds.reset();
            if (!rec->isLayout())
                modelDirty = paperDirty = true;
        } else {
            return;
        }
        sceneValid = false;
        view->update();
    }

    // Many layers changed at once (a module's dialog committed them): the layers are read
    // again at the next paint.
    void layerTableChanged(const KtDbDatabase*) override {
        layersDirty = true;
        sceneValid = false;
        view->update();
    }

    // Entities changed since the last paint are brought up to date one by one; after many
    // changes a new build is quicker.
    static void note(std::vector<KtDbObjectId>& changed, bool& dirty, KtDbObjectId id) {
        constexpr std::size_t kMostUpdates = 50000;
        if (dirty)
            return;
        if (changed.size() >= kMostUpdates) {
            dirty = true;
            changed.clear();
            return;
        }
        changed.push_back(id);
    }

    void forget() {
        pickBounds.reset();
        modelChanged.clear();
        paperChanged.clear();
        model.clear();
        paper.clear();
        viewports.clear();
        views.clear();
        previous.clear();
        block = {};
        currentViewport = {};
        modelDirty = paperDirty = viewportsDirty = true;
        sceneValid = false;
    }

    ViewState& state() { return views[block]; }
    const ViewState* stateOr() const {
        auto it = views.find(block);
        return it == views.end() ? nullptr : &it->second;
    }

    // The shown space (model space, or the sheet) to the widget.
    BriskoViewXform viewXform() const {
        BriskoViewXform x;
        const ViewState* s = stateOr();
        ViewState v = s ? *s : ViewState{};
        x.a = v.scale;
        x.b = 0;
        x.c = 0;
        x.d = -v.scale;
        x.e = view->width() / 2.0 - v.cx * v.scale;
        x.f = view->height() / 2.0 + v.cy * v.scale;
        return x;
    }

    // The current space to the widget.
    BriskoViewXform currentXform() const {
        BriskoViewXform x = viewXform();
        if (isPaper)
            for (const Viewport& vp : viewports)
                if (vp.id == currentViewport)
                    return x * vp.toPaper;
        return x;
    }

    void readViewports() {
        viewports.clear();
        sheet = {};
        currentViewport = {};
        if (!db || !isPaper)
            return;
        KtDbLayoutManager lm(db);
        KtDbObjectId layoutId = lm.getActiveLayoutId();
        std::vector<KtDbObjectId> ids = lm.viewportsOf(layoutId);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto* vp = KtDbViewport::cast(ktdbStubObject(ids[i]));
            if (!vp || ids[i].isErased())
                continue;
            const KtDbTagList& t = vp->tags();
            double cx = realOf(t, 10, 0), cy = realOf(t, 20, 0);
            double w = realOf(t, 40, 0), h = realOf(t, 41, 0);
            if (vp->number() == 1) {
                if (w > 0 && h > 0)
                    sheet = QRectF(cx - w / 2, cy - h / 2, w, h);
                continue;
            }
            if (!vp->isOn() || !(w > 0) || !(h > 0))
                continue;
            double viewHeight = realOf(t, 45, 0);
            if (!(viewHeight > 0) || !std::isfinite(viewHeight))
                continue;
            double k = h / viewHeight;
            double twist = realOf(t, 51, 0) * std::numbers::pi / 180;
            double vx = realOf(t, 12, 0) + realOf(t, 17, 0);
            double vy = realOf(t, 22, 0) + realOf(t, 27, 0);
            double cs = std::cos(twist) * k, sn = std::sin(twist) * k;
            Viewport v;
            v.id = ids[i];
            v.cx = cx;
            v.cy = cy;
            v.w = w;
            v.h = h;
            v.toPaper.a = cs;
            v.toPaper.b = sn;
            v.toPaper.c = -sn;
            v.toPaper.d = cs;
            v.toPaper.e = cx - (cs * vx - sn * vy);
            v.toPaper.f = cy - (sn * vx + cs * vy);
            viewports.push_back(v);
        }
        currentViewport = lm.currentViewportId();
        // The paper size of the layout's plot settings wins over the sheet viewport.
        if (const auto* layout = KtDbLayout::cast(ktdbStubObject(layoutId))) {
            const KtDbTagList& t = layout->tags();
            double pw = realOf(t, 44, 0), ph = realOf(t, 45, 0);
            if (pw > 0 && ph > 0) {
                int rotation = static_cast<int>(t.intOr(73, 0));
                if (rotation == 1 || rotation == 3)
                    std::swap(pw, ph);
                sheet = QRectF(-realOf(t, 40, 0), -realOf(t, 41, 0), pw, ph);
            }
        }
        if (sheet.isEmpty()) {
            KtGeExtents3d ext = paper.visibleExtents();
            if (!ext.isEmpty())
                sheet = QRectF(ext.minPoint.x, ext.minPoint.y, ext.maxPoint.x - ext.minPoint.x,
                               ext.maxPoint.y - ext.minPoint.y);
        }
    }

    // A cache just built knows where every entity of its block is: the picker gets that as
    // its index once the frame is shown, so that the first pick does not walk the drawing
    // again. Only while the cache still is the drawing: after a change it is left to the
    // picker to build its own.
    void offerPickIndexSoon() {
        QTimer::singleShot(0, view, [this] { offerPickIndex(); });
    }
    void offerPickIndex() {
        if (!db)
            return;
        auto offer = [this](const BriskoViewCache& cache, bool dirty,
                            const std::vector<KtDbObjectId>& pending) {
            if (dirty || !pending.empty() || !cache.isBuilt() ||
                !ktedPickIndexWanted(db, cache.block()))
                return;
            std::vector<KtGeSpatialIndex::Entry> entries = cache.topLevelExtents();
            if (entries.empty())
                return;
            KtGeSpatialIndex index;
            index.assign(std::move(entries));
            ktedOfferPickIndex(db, cache.block(), std::move(index));
        };
        offer(model, modelDirty, modelChanged);
        offer(paper, paperDirty, paperChanged);
    }

    // Model space is walked in parts: a large drawing shows the part walked so far within
    // a fraction of a second, and the rest follows between events while the user can work.
    // Until the view was moved, each part fits the view to what is there.
    void buildModelPart(bool toTheEnd) {
        // Painting the part walked so far costs more as it grows: the parts grow with it.
        const bool first = model.itemCount() == 0;
        const auto budget = std::chrono::milliseconds(
            first ? kFirstPartMs : std::max<qint64>(kLaterPartMs, 3 * lastSceneMs));
        std::optional<std::chrono::steady_clock::time_point> until;
        if (!toTheEnd)
            until = std::chrono::steady_clock::now() + budget;
        if (toTheEnd)
            pickBounds.reset(); // the finished cache hands over its own index
        else if (pickBounds && findPickBoundsPart(*until))
            return;
        const bool fitted = fittedState && views.count(block) && state() == *fittedState;
        const bool done = model.buildSome(until);
        if (first && !done && !pickBoundsStarted && ktedPickIndexWanted(db, model.block())) {
            pickBounds.emplace(model.block(), KtGeDrawWalker());
            pickBoundsStarted = true;
        }
        sceneValid = false;
        partShown = false;
        marksDirty = marksDirty || !hidden.empty() || !highlighted.empty();
        if (done) {
            // Changes made while the build went on: the entities walked before them are
            // brought up to date now.
            if (!modelChanged.empty())
                model.update(std::move(modelChanged));
            modelChanged.clear();
            offerPickIndexSoon();
        } else {
            QTimer::singleShot(0, view, [this] { view->update(); });
        }
        if (fitted && !isPaper)
            fitPending = true;
    }
    // One part of finding the pick boxes, handing them over when they are complete; false
    // when the picker has an index already (the walk of the picture then goes on at once).
    bool findPickBoundsPart(std::chrono::steady_clock::time_point until) {
        if (!ktedPickIndexWanted(db, pickBounds->block())) {
            pickBounds.reset();
            return false;
        }
        if (pickBounds->findSome([until] { return std::chrono::steady_clock::now() >= until; })) {
            if (pickBounds->status() == Morv::eOk) {
                KtGeSpatialIndex index;
                index.assign(pickBounds->take());
                ktedOfferPickIndex(db, pickBounds->block(), std::move(index));
            }
            pickBounds.reset();
        }
        // The picture is as it was: the next part comes with the next paint.
        QTimer::singleShot(0, view, [this] { view->update(); });
        return true;
    }
    void finishBuilding() {
        if (model.isBuilding())
            buildModelPart(true);
    }

    // Brings the caches up to what the database holds; cheap when nothing changed.
    void refresh() {
        if (!db)
            return;
        KtDbLayoutManager lm(db);
        KtDbObjectId now = lm.getActiveLayoutBTRId();
        if (now.isNull())
            now = db->modelSpaceId();
        if (now != block) {
            block = now;
            isPaper = block != db->modelSpaceId();
            viewportsDirty = true;
            sceneValid = false;
        }
        if (isPaper && (paperDirty || paper.block() != block)) {
            paper.build(block);
            ++builds;
            offerPickIndexSoon();
            paperDirty = false;
            paperChanged.clear();
            marksDirty = true;
            sceneValid = false;
        } else if (isPaper && !paperChanged.empty()) {
            paper.update(std::move(paperChanged));
            paperChanged.clear();
            marksDirty = marksDirty || !hidden.empty() || !highlighted.empty();
            sceneValid = false;
        }
        if (viewportsDirty) {
            readViewports();
            viewportsDirty = false;
            sceneValid = false;
        } else if (isPaper) {
            KtDbObjectId cur = lm.currentViewportId();
            if (cur != currentViewport) {
                currentViewport = cur;
                sceneValid = false;
            }
        }
        bool needModel = !isPaper || !viewports.empty();
        if (needModel && (modelDirty || model.block() != db->modelSpaceId() ||
                          (!model.isBuilt() && !model.isBuilding()))) {
            model.beginBuild(db->modelSpaceId());
            pickBounds.reset();
            pickBoundsStarted = false;
            ++builds;
            modelDirty = false;
            modelChanged.clear();
            marksDirty = true;
            sceneValid = false;
            buildModelPart(false);
        } else if (needModel && model.isBuilding() && partShown) {
            buildModelPart(false);
        } else if (needModel && !modelChanged.empty()) {
            model.update(std::move(modelChanged));
            modelChanged.clear();
            marksDirty = marksDirty || !hidden.empty() || !highlighted.empty();
            sceneValid = false;
        }
        if (layersDirty) {
            model.refreshLayers();
            paper.refreshLayers();
            layersDirty = false;
            sceneValid = false;
        }
        if (marksDirty) {
            model.setMarks(hidden, highlighted);
            paper.setMarks(hidden, highlighted);
            marksDirty = false;
            sceneValid = false;
        }
        bool lw = db->headerInt("$LWDISPLAY", 0) != 0;
        double lts = db->headerReal("$LTSCALE", 1.0);
        if (!(lts > 0) || !std::isfinite(lts))
            lts = 1;
        int lwd = static_cast<int>(db->headerInt("$LWDEFAULT", 25));
        int fade = 50;
        if (ktedGetVarInt("LAYLOCKFADECTL", fade) != kRtNorm)
            fade = 50;
        if (lw != lineweights || lts != ltscale || lwd != lwdefault || fade != lockFade) {
            lineweights = lw;
            ltscale = lts;
            lwdefault = lwd;
            lockFade = fade;
            sceneValid = false;
        }
        if (views.find(block) == views.end() || fitPending) {
            fit();
            fittedState = state();
        }
    }

    KtGeExtents3d extents() {
        KtGeExtents3d ext;
        if (!isPaper) {
            ext = model.visibleExtents();
            // While model space is still being walked, the extents the drawing was saved
            // with (when it has them) keep each part from moving the picture.
            if (model.isBuilding()) {
                std::optional<KtGePoint3d> lo = db->headerPoint("$EXTMIN");
                std::optional<KtGePoint3d> hi = db->headerPoint("$EXTMAX");
                auto sane = [](const KtGePoint3d& p) {
                    return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) < 1e19 &&
                           std::abs(p.y) < 1e19;
                };
                if (lo && hi && sane(*lo) && sane(*hi) && lo->x <= hi->x && lo->y <= hi->y) {
                    ext.addPoint({lo->x, lo->y, 0});
                    ext.addPoint({hi->x, hi->y, 0});
                }
            }
        } else {
            ext = paper.visibleExtents();
            if (!sheet.isEmpty()) {
                ext.addPoint({sheet.left(), sheet.top(), 0});
                ext.addPoint({sheet.right(), sheet.bottom(), 0});
            }
        }
        return ext;
    }

    void fit() { fitTo(extents()); }

    void fitTo(KtGeExtents3d ext) {
        fitPending = view->width() <= 1 || view->height() <= 1;
        if (ext.isEmpty()) {
            ext.addPoint({0, 0, 0});
            ext.addPoint({100, 100, 0});
        }
        showWindow(ext.minPoint.x, ext.minPoint.y, ext.maxPoint.x, ext.maxPoint.y);
    }

    // Fits a window of the shown space (model space or the sheet) into the widget, with a
    // margin of that part of the widget on each side.
    void showWindow(double x0, double y0, double x1, double y1, double margin = kFitMargin) {
        double w = std::max(std::abs(x1 - x0), 1e-9), h = std::max(std::abs(y1 - y0), 1e-9);
        double ww = std::max(view->width(), 1) * (1 - 2 * margin);
        double wh = std::max(view->height(), 1) * (1 - 2 * margin);
        ViewState& s = state();
        s.scale = std::min(ww / w, wh / h);
        s.cx = (x0 + x1) / 2;
        s.cy = (y0 + y1) / 2;
        sceneValid = false;
    }

    void renderScene() {
        QElapsedTimer timer;
        timer.start();
        const qreal dpr = view->devicePixelRatioF();
        QSize size(std::max(1, int(std::ceil(view->width() * dpr))),
                   std::max(1, int(std::ceil(view->height() * dpr))));
        if (scene.size() != size)
            scene = QImage(size, QImage::Format_ARGB32_Premultiplied);
        scene.setDevicePixelRatio(dpr);
        const QColor background = dark ? QColor(0, 0, 0) : QColor(255, 255, 255);
        QPainter p(&scene);
        const QRectF all(0, 0, view->width(), view->height());
        BriskoViewPaintOptions opt;
        opt.dark = dark;
        opt.lineweights = lineweights;
        opt.ltscale = ltscale;
        opt.defaultLineweight = lwdefault;
        opt.lockFade = lockFade;
        opt.clip = all;
        const BriskoViewXform xf = viewXform();
        if (!isPaper) {
            p.fillRect(all, background);
            model.paint(p, xf, opt);
        } else {
            p.fillRect(all, dark ? QColor(48, 48, 52) : QColor(190, 192, 196));
            if (!sheet.isEmpty()) {
                QRectF s =
                    QRectF(xf.map(sheet.left(), sheet.bottom()), xf.map(sheet.right(), sheet.top()))
                        .normalized();
                p.fillRect(s.translated(4, 4), QColor(0, 0, 0, 110));
                p.fillRect(s, background);
            }
            for (const Viewport& vp : viewports) {
                BriskoViewPaintOptions inVp = opt;
                inVp.viewport = vp.id;
                inVp.clip = QRectF(xf.map(vp.cx - vp.w / 2, vp.cy + vp.h / 2),
                                   xf.map(vp.cx + vp.w / 2, vp.cy - vp.h / 2))
                                .normalized()
                                .intersected(all);
                if (!inVp.clip.isEmpty())
                    model.paint(p, xf * vp.toPaper, inVp);
            }
            paper.paint(p, xf, opt);
            for (const Viewport& vp : viewports)
                if (vp.id == currentViewport) {
                    QRectF r = QRectF(xf.map(vp.cx - vp.w / 2, vp.cy + vp.h / 2),
                                      xf.map(vp.cx + vp.w / 2, vp.cy - vp.h / 2))
                                   .normalized();
                    p.setPen(QPen(dark ? QColor(255, 255, 255) : QColor(0, 0, 0), 2));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(r);
                }
        }
        p.end();
        sceneValid = true;
        partShown = true;
        sceneToNow = QTransform();
        lastSceneMs = timer.elapsed();
    }

    // After a pan or zoom: a slow scene is moved along and painted again once the user
    // pauses; a fast one is simply painted again.
    void viewMoved(const QTransform& step) {
        if (sceneValid && lastSceneMs > kSlowScene) {
            sceneToNow *= step;
            settle.start(kSettleMs);
        } else {
            sceneValid = false;
        }
        view->update();
    }

    void zoomAt(QPointF pos, double factor) {
        if (!db || !(factor > 0))
            return;
        refresh();
        ViewState& s = state();
        BriskoViewXform inv = viewXform().inverted();
        QPointF w = inv.map(pos.x(), pos.y());
        double scale = std::clamp(s.scale * factor, 1e-12, 1e12);
        factor = scale / s.scale;
        s.scale = scale;
        // Keep the drawing point under pos where it is.
        s.cx = w.x() - (pos.x() - view->width() / 2.0) / scale;
        s.cy = w.y() + (pos.y() - view->height() / 2.0) / scale;
        QTransform step;
        step.translate(pos.x(), pos.y());
        step.scale(factor, factor);
        step.translate(-pos.x(), -pos.y());
        viewMoved(step);
    }

    void panBy(QPointF delta) {
        if (!db)
            return;
        ViewState& s = state();
        s.cx -= delta.x() / s.scale;
        s.cy += delta.y() / s.scale;
        viewMoved(QTransform::fromTranslate(delta.x(), delta.y()));
    }

    void finishZoomWindow(QPointF other) {
        mode = Mode::Idle;
        if (std::abs(other.x() - corner.x()) >= 2 && std::abs(other.y() - corner.y()) >= 2)
            showWidgetWindow(corner, other);
        applyCursor();
        view->update();
    }

    // Shows the window between two widget points; the window is taken as is, without a
    // margin around what the user drew.
    void showWidgetWindow(QPointF p, QPointF q) {
        remember();
        BriskoViewXform inv = viewXform().inverted();
        QPointF a = inv.map(p.x(), p.y()), b = inv.map(q.x(), q.y());
        showWindow(a.x(), a.y(), b.x(), b.y(), 0);
    }

    // Keeps the view of the current layout before a change, for ZOOM Previous.
    void remember() {
        auto it = views.find(block);
        if (it == views.end())
            return;
        std::vector<ViewState>& kept = previous[block];
        if (!kept.empty() && kept.back() == it->second)
            return;
        kept.push_back(it->second);
        if (kept.size() > kPreviousViews)
            kept.erase(kept.begin());
    }

    // ---- What ZOOM and PAN ask -----------------------------------------------------------

    KtDbDatabase* viewedDatabase() const override { return db; }

    void zoomExtents() override {
        if (!db)
            return;
        refresh();
        finishBuilding();
        remember();
        fit();
        view->update();
    }

    void zoomAll() override {
        if (!db)
            return;
        refresh();
        finishBuilding();
        remember();
        KtGeExtents3d ext = extents();
        // Model space has the drawing's limits; a sheet is already shown whole by extents().
        if (!isPaper) {
            for (const char* corner : {"$LIMMIN", "$LIMMAX"})
                if (std::optional<KtGePoint3d> p = db->headerPoint(corner))
                    ext.addPoint({p->x, p->y, 0});
        }
        fitTo(ext);
        view->update();
    }

    bool zoomWindow(const KtGePoint3d& a, const KtGePoint3d& b) override {
        if (!db)
            return false;
        refresh();
        const QPointF p = view->toWidget(a), q = view->toWidget(b);
        if (!(std::abs(p.x() - q.x()) > 1e-9 && std::abs(p.y() - q.y()) > 1e-9))
            return false;
        showWidgetWindow(p, q);
        view->update();
        return true;
    }

    void zoomByFactor(double factor) override {
        if (!db || !(factor > 0) || !std::isfinite(factor))
            return;
        refresh();
        remember();
        zoomAt(QPointF(view->width() / 2.0, view->height() / 2.0), factor);
    }

    bool zoomPrevious() override {
        if (!db)
            return false;
        refresh();
        std::vector<ViewState>& kept = previous[block];
        if (kept.empty())
            return false;
        state() = kept.back();
        kept.pop_back();
        sceneValid = false;
        view->update();
        return true;
    }

    void pan(const KtGePoint3d& from, const KtGePoint3d& to) override {
        if (!db)
            return;
        refresh();
        remember();
        panBy(view->toWidget(to) - view->toWidget(from));
    }

    void applyCursor() {
        if (mode == Mode::Pan)
            view->setCursor(panning ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        else if (panning)
            view->setCursor(Qt::ClosedHandCursor);
        else if (pickMode != PickMode::None)
            view->setCursor(Qt::BlankCursor);
        else
            view->setCursor(Qt::CrossCursor);
    }

    void onRedraw(const ktds_name entity, int mode) {
        if (entity) {
            KtDbObjectId id;
            if (ktdbGetObjectId(id, entity) != Morv::eOk || id.isNull() || id.database() != db)
                return;
            switch (mode) {
            case kKtedRedrawShow:
                hidden.erase(id);
                break;
            case kKtedRedrawHide:
                hidden.insert(id);
                break;
            case kKtedRedrawHighlight:
                highlighted.insert(id);
                break;
            case kKtedRedrawUnhighlight:
                highlighted.erase(id);
                break;
            default:
                return;
            }
            marksDirty = true;
        }
        sceneValid = false;
        view->update();
    }
};

BriskoDrawingView::BriskoDrawingView(QWidget* parent) : QWidget(parent), d_(new Impl) {
    d_->view = this;
    d_->variables.view = this;
    ktedEditor()->addReactor(&d_->variables);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 48);
    d_->settle.setSingleShot(true);
    connect(&d_->settle, &QTimer::timeout, this, [this] {
        d_->sceneValid = false;
        update();
    });
    Impl* impl = d_.get();
    d_->redrawListener = ktedAddRedrawListener(
        [impl](const ktds_name entity, int mode) { impl->onRedraw(entity, mode); });
    ktedAddView(impl);
    d_->applyCursor();
}

BriskoDrawingView::~BriskoDrawingView() {
    ktedRemoveView(d_.get());
    ktedRemoveRedrawListener(d_->redrawListener);
    ktedEditor()->removeReactor(&d_->variables);
    if (d_->db)
        d_->db->removeReactor(d_.get());
}

void BriskoDrawingView::setDatabase(KtDbDatabase* db) {
    if (db == d_->db)
        return;
    if (d_->db)
        d_->db->removeReactor(d_.get());
    d_->forget();
    d_->hidden.clear();
    d_->highlighted.clear();
    d_->db = db;
    d_->fitPending = true;
    if (db)
        db->addReactor(d_.get());
    update();
}

KtDbDatabase* BriskoDrawingView::database() const {
    return d_->db;
}

void BriskoDrawingView::zoomExtents() {
    d_->zoomExtents();
}

void BriskoDrawingView::zoomWindow(const KtGePoint3d& a, const KtGePoint3d& b) {
    if (!d_->db)
        return;
    d_->refresh();
    d_->remember();
    QPointF pa = toWidget(a), pb = toWidget(b);
    BriskoViewXform inv = d_->viewXform().inverted();
    QPointF sa = inv.map(pa.x(), pa.y()), sb = inv.map(pb.x(), pb.y());
    d_->showWindow(sa.x(), sa.y(), sb.x(), sb.y());
    update();
}

void BriskoDrawingView::startZoomWindow() {
    d_->mode = Impl::Mode::ZoomFirst;
    d_->applyCursor();
    update();
}

void BriskoDrawingView::startPan() {
    d_->mode = Impl::Mode::Pan;
    d_->applyCursor();
}

void BriskoDrawingView::setPickMode(PickMode mode) {
    d_->pickMode = mode;
    d_->applyCursor();
    update();
}

BriskoDrawingView::PickMode BriskoDrawingView::pickMode() const {
    return d_->pickMode;
}

KtGePoint3d BriskoDrawingView::toWorld(QPointF pos) const {
    QPointF w = d_->currentXform().inverted().map(pos.x(), pos.y());
    return {w.x(), w.y(), 0};
}

QPointF BriskoDrawingView::toWidget(const KtGePoint3d& world) const {
    return d_->currentXform().map(world.x, world.y);
}

double BriskoDrawingView::pixelsPerUnit() const {
    return d_->currentXform().scale();
}

double BriskoDrawingView::pickBoxWorldSize() const {
    return kPickBoxPixels / pixelsPerUnit();
}

void BriskoDrawingView::setDarkScheme(bool dark) {
    if (dark == d_->dark)
        return;
    d_->dark = dark;
    d_->sceneValid = false;
    update();
}

bool BriskoDrawingView::darkScheme() const {
    return d_->dark;
}

void BriskoDrawingView::regen() {
    d_->modelDirty = d_->paperDirty = d_->viewportsDirty = true;
    d_->sceneValid = false;
    d_->refresh();
    d_->finishBuilding();
    update();
}

bool BriskoDrawingView::isBuilding() const {
    return d_->model.isBuilding();
}

int BriskoDrawingView::cacheBuilds() const {
    return d_->builds;
}

void BriskoDrawingView::paintEvent(QPaintEvent*) {
    d_->refresh();
    QPainter p(this);
    if (!d_->db) {
        p.fillRect(rect(), d_->dark ? QColor(0, 0, 0) : QColor(255, 255, 255));
        return;
    }
    if (!d_->sceneValid || d_->scene.isNull())
        d_->renderScene();
    if (!d_->sceneToNow.isIdentity()) {
        p.fillRect(rect(), d_->dark ? QColor(0, 0, 0) : QColor(255, 255, 255));
        p.setTransform(d_->sceneToNow);
    }
    p.drawImage(QPointF(0, 0), d_->scene);
    p.resetTransform();

    const QColor ink = d_->dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    if (d_->mode == Impl::Mode::ZoomSecond) {
        p.setPen(QPen(ink, 0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(d_->corner, d_->cursor).normalized());
    }
    if (d_->cursorInside && d_->mode == Impl::Mode::Idle && !d_->panning) {
        QPointF c = d_->cursor;
        p.setPen(QPen(ink, 0));
        p.setBrush(Qt::NoBrush);
        if (d_->pickMode == PickMode::Object) {
            p.drawRect(QRectF(c.x() - kPickBoxPixels, c.y() - kPickBoxPixels, 2 * kPickBoxPixels,
                              2 * kPickBoxPixels));
        } else if (d_->pickMode == PickMode::Point) {
            p.drawLine(QPointF(0, c.y()), QPointF(width(), c.y()));
            p.drawLine(QPointF(c.x(), 0), QPointF(c.x(), height()));
        }
    }
}

void BriskoDrawingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    d_->sceneValid = false;
    if (d_->fitPending && d_->db) {
        d_->refresh();
        d_->fit();
    }
}

void BriskoDrawingView::wheelEvent(QWheelEvent* event) {
    double steps = event->angleDelta().y();
    if (steps == 0) {
        event->ignore();
        return;
    }
    // A turn of the wheel is many small steps; ZOOM Previous goes back to before all of them.
    if (!d_->wheelBurst.isValid() || d_->wheelBurst.elapsed() > kWheelBurstMs)
        d_->remember();
    d_->wheelBurst.restart();
    d_->zoomAt(event->position(), std::pow(kWheelStep, steps));
    event->accept();
}

void BriskoDrawingView::mousePressEvent(QMouseEvent* event) {
    QPointF pos = event->position();
    d_->cursor = pos;
    if (event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && d_->mode == Impl::Mode::Pan)) {
        d_->refresh();
        d_->remember();
        d_->panning = true;
        d_->lastPos = pos;
        d_->applyCursor();
        return;
    }
    if (event->button() == Qt::RightButton && d_->mode != Impl::Mode::Idle) {
        d_->mode = Impl::Mode::Idle;
        d_->applyCursor();
        update();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    switch (d_->mode) {
    case Impl::Mode::ZoomFirst:
        d_->corner = pos;
        d_->mode = Impl::Mode::ZoomSecond;
        update();
        break;
    case Impl::Mode::ZoomSecond:
        d_->finishZoomWindow(pos);
        break;
    default:
        d_->leftDown = true;
        d_->pressPos = pos;
    }
}

void BriskoDrawingView::mouseMoveEvent(QMouseEvent* event) {
    QPointF pos = event->position();
    d_->cursor = pos;
    d_->cursorInside = true;
    if (d_->panning) {
        d_->panBy(pos - d_->lastPos);
        d_->lastPos = pos;
    }
    if (d_->db)
        emit cursorMoved(toWorld(pos));
    if (d_->pickMode != PickMode::None || d_->mode == Impl::Mode::ZoomSecond)
        update();
}

void BriskoDrawingView::mouseReleaseEvent(QMouseEvent* event) {
    QPointF pos = event->position();
    if (d_->panning && (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton)) {
        d_->panning = false;
        d_->applyCursor();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (d_->mode == Impl::Mode::ZoomSecond) {
        // A drag makes the window at once; a click waits for the second corner.
        if (QLineF(pos, d_->corner).length() > kClickSlop)
            d_->finishZoomWindow(pos);
        return;
    }
    bool click = d_->leftDown && QLineF(pos, d_->pressPos).length() <= kClickSlop;
    d_->leftDown = false;
    if (click && d_->mode == Impl::Mode::Idle && d_->db)
        emit pointClicked(toWorld(pos));
}

void BriskoDrawingView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && (d_->mode != Impl::Mode::Idle || d_->panning)) {
        d_->mode = Impl::Mode::Idle;
        d_->panning = false;
        d_->applyCursor();
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BriskoDrawingView::leaveEvent(QEvent* event) {
    d_->cursorInside = false;
    update();
    QWidget::leaveEvent(event);
}
