#include "palette/QmLayerPaletteCore.h"

#include <utility>

void QmLayerPaletteCore::requestRebind(KtDbDatabase* db) {
    pending_ |= kRebind;
    pendingDb_ = db;
}

void QmLayerPaletteCore::recordChangedLayer(KtDbObjectId layer) {
    if (layer.isNull())
        return;
    pending_ |= kLayers;
    if (changedSet_.insert(layer).second)
        changed_.push_back(layer);
}

void QmLayerPaletteCore::forgetDatabase(const KtDbDatabase* db) {
    if (!db)
        return;
    if (pendingDb_ == db) {
        pendingDb_ = nullptr;
        pending_ &= ~static_cast<unsigned>(kRebind);
    }
    std::erase_if(changed_, [&](KtDbObjectId id) {
        if (id.database() != db)
            return false;
        changedSet_.erase(id);
        return true;
    });
    if (changed_.empty())
        pending_ &= ~static_cast<unsigned>(kLayers);
}

void QmLayerPaletteCore::sysVarChanged(std::string_view name, const QmPaletteVisibility& v,
                                       KtDbDatabase* current, bool tilemode) {
    if (name == "CLAYER") {
        if (v.windowVisible)
            pending_ |= kCurrentLayer;
    } else if (name == "TILEMODE") {
        if (v.windowVisible) {
            modelSpace_ = tilemode;
            requestRebind(current);
        }
    } else if (name == "CVPORT") {
        if (v.windowVisible)
            pending_ |= kViewport;
    }
}

void QmLayerPaletteCore::documentActivated(KtDbDatabase* db, const QmPaletteVisibility& v,
                                           KtDbDatabase* shown) {
    if (v.windowVisible && db && db != shown)
        requestRebind(db);
}

// A module that changed many layers at once (the modal manager's OK) says so instead of each
// record being followed: the palette reads the drawing again.
void QmLayerPaletteCore::layerTableChanged(KtDbDatabase* db, const QmPaletteVisibility& v,
                                           KtDbDatabase* shown) {
    if (v.paletteVisible && db && db == shown)
        requestRebind(db);
}

void QmLayerPaletteCore::objectAppeared(QmPaletteObjectKind kind, KtDbObjectId id,
                                        const QmPaletteVisibility& v) {
    if (!v.paletteVisible)
        return;
    if (kind == QmPaletteObjectKind::kLayer)
        recordChangedLayer(id);
    else if (kind == QmPaletteObjectKind::kFilterDictionary)
        pending_ |= kFilters;
}

void QmLayerPaletteCore::objectWent(QmPaletteObjectKind kind, KtDbObjectId id,
                                    const QmPaletteVisibility& v) {
    objectAppeared(kind, id, v);
}

void QmLayerPaletteCore::objectModified(QmPaletteObjectKind kind, KtDbObjectId id,
                                        const QmPaletteVisibility& v) {
    if (!v.paletteVisible)
        return;
    if (kind == QmPaletteObjectKind::kLayer)
        recordChangedLayer(id);
    else if (kind == QmPaletteObjectKind::kViewport)
        pending_ |= kViewport;
    else if (kind == QmPaletteObjectKind::kFilterDictionary)
        pending_ |= kFilters; // a filter edited at the command line
}

void QmLayerPaletteCore::openedForModify(QmPaletteObjectKind kind, const QmPaletteVisibility& v) {
    if (kind == QmPaletteObjectKind::kLayerTable && v.windowVisible)
        layerTableIdle_ = false;
}

// A close counts also while the window is hidden: the table may have been opened while the
// window showed, and a flag left cleared would hold every later update back for good.
void QmLayerPaletteCore::objectClosed(QmPaletteObjectKind kind, const QmPaletteVisibility&) {
    if (kind == QmPaletteObjectKind::kLayerTable)
        layerTableIdle_ = true;
}

bool QmLayerPaletteCore::apply(QmLayerPaletteTarget& target, bool shown) {
    if (!pending_ || !shown || !layerTableIdle_)
        return false;
    // Taken out first: what the target does may be reported back by the reactors and must
    // then wait for the next update instead of being lost by the clear below.
    const unsigned what = std::exchange(pending_, 0u);
    KtDbDatabase* db = std::exchange(pendingDb_, nullptr);
    std::vector<KtDbObjectId> layers = std::exchange(changed_, {});
    changedSet_.clear();
    if (what & kRebind) {
        target.rebind(db, modelSpace_);
        return true;
    }
    if (what & kFilters)
        target.reloadFilters();
    if ((what & kLayers) && !layers.empty())
        target.refreshLayers(layers);
    if (what & kViewport)
        target.refreshVisibleRows();
    if (what & kCurrentLayer)
        target.showCurrentLayer();
    return true;
}
