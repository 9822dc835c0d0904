#pragma once

// Asking the drawing views to redraw. The editor keeps no pictures itself: whatever shows a
// drawing (the desktop application's views) listens here and repaints.

#include "ktds.h"

#include <functional>

// Modes of ktedRedraw.
constexpr int kKtedRedrawShow = 1;        // draw again
constexpr int kKtedRedrawHide = 2;        // take off the screen until the next regeneration
constexpr int kKtedRedrawHighlight = 3;   // show highlighted
constexpr int kKtedRedrawUnhighlight = 4; // show normally again

// Redraws one entity, or the whole current view when entity is null (then the mode must be
// kKtedRedrawShow). kRtNorm, or kRtError for an unknown mode, an entity that is erased
// or not in a drawing, or a mode other than kKtedRedrawShow without an entity.
int ktedRedraw(const ktds_name entity, int mode);

// What a view hears: the entity (null for the whole view) and the mode.
using KtEdRedrawListener = std::function<void(const ktds_name entity, int mode)>;
// Adds a listener; the returned number takes it off again. Listeners are called in the
// order they were added.
int ktedAddRedrawListener(KtEdRedrawListener listener);
void ktedRemoveRedrawListener(int handle);

// ---- Zoom and pan ----------------------------------------------------------------------

class KtDbDatabase;
struct KtGePoint3d;

// A view as ZOOM and PAN move it. Points are in the coordinates of the current space, as a
// point prompt gives them. Each change keeps the view it leaves, so that zoomPrevious can go
// back to it (a few views are kept for each layout).
class KtEdView {
public:
    virtual ~KtEdView() = default;
    // The drawing the view shows; null for none.
    virtual KtDbDatabase* viewedDatabase() const = 0;
    // Everything that shows fills the view.
    virtual void zoomExtents() = 0;
    // As zoomExtents, with the drawing's limits in model space too.
    virtual void zoomAll() = 0;
    // The window between two corners fills the view; false (and no change) for a window
    // without area.
    virtual bool zoomWindow(const KtGePoint3d& corner1, const KtGePoint3d& corner2) = 0;
    // Magnifies the view about its centre (2: things look twice as large).
    virtual void zoomByFactor(double factor) = 0;
    // Back to the view before the last change; false when none is kept.
    virtual bool zoomPrevious() = 0;
    // Moves the picture so that what showed at from shows at to.
    virtual void pan(const KtGePoint3d& from, const KtGePoint3d& to) = 0;
};

// Views register themselves for as long as they exist; the batch runner has none.
void ktedAddView(KtEdView* view);
void ktedRemoveView(KtEdView* view);
// The view that shows the current drawing, or null.
KtEdView* ktedCurrentView();
