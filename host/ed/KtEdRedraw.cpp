/*
 * Keeps process-wide lists of redraw listeners and of views. ktedRedraw checks the entity and
 * mode, then calls each listener in the order added; a listener is known by the handle its adding
 * returned. ktedCurrentView gives the first registered view that shows the current document's
 * drawing.
 */
#include "KtEdRedraw.h"

#include "KtApDocManager.h"
#include "ktds.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Listener {
    int handle;
    KtEdRedrawListener call;
};

std::vector<Listener>& listeners() {
    static std::vector<Listener> all;
    return all;
}

// A null pointer and the all-zero name both mean no entity.
bool isNull(const ktds_name entity) {
    return entity == nullptr || (entity[0] == 0 && entity[1] == 0);
}

} // namespace

int ktedRedraw(const ktds_name entity, int mode) {
    if (mode < kKtedRedrawShow || mode > kKtedRedrawUnhighlight)
        return kRtError;
    // Without an entity only kKtedRedrawShow is allowed, and listeners get nullptr.
    if (isNull(entity)) {
        if (mode != kKtedRedrawShow)
            return kRtError;
    } else {
        KtDbObjectId id;
        if (ktdbGetObjectId(id, entity) != Morv::eOk || !id.database() || !id.isValid() ||
            id.isErased())
            return kRtError;
    }
    // A listener may add or remove listeners while it is called: walk a copy.
    const std::vector<Listener> now = listeners();
    for (const Listener& l : now)
        l.call(isNull(entity) ? nullptr : entity, mode);
    return kRtNorm;
}

// Handles count up from 1, so 0 never names a listener.
int ktedAddRedrawListener(KtEdRedrawListener listener) {
    static int next = 0;
    listeners().push_back({++next, std::move(listener)});
    return next;
}

// An unknown handle changes nothing.
void ktedRemoveRedrawListener(int handle) {
    auto& all = listeners();
    std::erase_if(all, [handle](const Listener& l) { return l.handle == handle; });
}

namespace {

std::vector<KtEdView*>& views() {
    static std::vector<KtEdView*> all;
    return all;
}

} // namespace

// Null and already added views are ignored.
void ktedAddView(KtEdView* view) {
    if (view && std::find(views().begin(), views().end(), view) == views().end())
        views().push_back(view);
}

void ktedRemoveView(KtEdView* view) {
    std::erase(views(), view);
}

KtEdView* ktedCurrentView() {
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    if (!doc || !doc->database())
        return nullptr;
    for (KtEdView* v : views())
        if (v->viewedDatabase() == doc->database())
            return v;
    return nullptr;
}
