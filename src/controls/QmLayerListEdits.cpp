/*
 * Turns the layer list's cell actions and in-place edits into calls on a QmLayerEdits bound to the
 * manager, and keeps the list's rows in step with what those edits write. The constructor fills
 * the edits' hooks, so that during an edit the list's repaints are held, the layers written to are
 * re-read through reread, and the list learns the current layer. The hooks capture this, so an
 * instance must outlive any edit it starts.
 */
#include "controls/QmLayerListEdits.h"

#include "KtDbDatabase.h"
#include "manager/QmLayerPropManager.h"

QmLayerListEdits::QmLayerListEdits(QmLayerListCtrl& list, QmLayerPropManager& manager,
                                   QmLayerEditPickers* pickers,
                                   std::function<bool(const KtApDocument*)> isBusy)
    : list_(list), manager_(manager), edits_(&manager, pickers) {
    QmLayerEditHooks& hooks = edits_.hooks();
    hooks.isBusy = std::move(isBusy);
    // Holding an edit turns the list's updates off, and releasing it turns them back on, so the
    // rows don't repaint halfway through a change of many layers.
    hooks.holdUpdates = [this](bool hold) { list_.setUpdatesEnabled(!hold); };
    hooks.layersChanged = [this](const std::vector<KtDbObjectId>& layers) { reread(layers); };
    hooks.currentLayerShown = [this] {
        // With no database open, the list's current-layer mark is left unchanged.
        if (KtDbDatabase* db = manager_.GetDatabase())
            list_.setCurrentLayer(db->clayer());
    };
}

void QmLayerListEdits::reread(const std::vector<KtDbObjectId>& layers) {
    // An edit that wrote to no layer costs neither a re-read by the manager nor a model update.
    if (layers.empty())
        return;
    // The rows of layers that went are dropped by the model right after the re-read, before
    // anything paints them.
    list_.layerModel().applyChanges(manager_.Reread(layers));
}

void QmLayerListEdits::cellEdit(QmLayerCellAction action, const QmLayerEntry& clicked,
                                const std::vector<const QmLayerEntry*>& selected) {
    // Each toggle column maps to its own QmLayerToggle value and goes through the same toggle
    // call, with the clicked entry and the whole selection.
    switch (action) {
    case QmLayerCellAction::kToggleOn:
        edits_.toggle(QmLayerToggle::kOn, clicked, selected);
        break;
    case QmLayerCellAction::kToggleFreeze:
        edits_.toggle(QmLayerToggle::kFreeze, clicked, selected);
        break;
    case QmLayerCellAction::kToggleLock:
        edits_.toggle(QmLayerToggle::kLock, clicked, selected);
        break;
    case QmLayerCellAction::kTogglePlot:
        edits_.toggle(QmLayerToggle::kPlot, clicked, selected);
        break;
    case QmLayerCellAction::kToggleNewVpFreeze:
        edits_.toggle(QmLayerToggle::kNewViewportFreeze, clicked, selected);
        break;
    case QmLayerCellAction::kColor:
        edits_.setColor(clicked, selected);
        break;
    case QmLayerCellAction::kLinetype:
        edits_.setLinetype(clicked, selected);
        break;
    case QmLayerCellAction::kLineweight:
        edits_.setLineWeight(clicked, selected);
        break;
    case QmLayerCellAction::kPlotStyle:
        edits_.setPlotStyle(clicked, selected);
        break;
    case QmLayerCellAction::kToggleVpFreeze:
        edits_.toggleViewportFreeze(clicked, selected);
        break;
    // These actions do nothing here: rename, setDescription and makeCurrent below have their own
    // methods for them, and kNone is a click that edits nothing.
    case QmLayerCellAction::kRename:
    case QmLayerCellAction::kEditDescription:
    case QmLayerCellAction::kMakeCurrent:
    case QmLayerCellAction::kNone:
        break;
    }
}

bool QmLayerListEdits::canRename(const QmLayerEntry& entry) {
    return edits_.canRename(entry);
}

// The edits report the layers they wrote to through the hooks, and the rows follow.
void QmLayerListEdits::rename(const QmLayerEntry& entry, std::string_view typed) {
    edits_.rename(entry, typed);
}

void QmLayerListEdits::setDescription(const QmLayerEntry& entry, std::string_view typed) {
    edits_.setDescription(entry, typed);
}

void QmLayerListEdits::makeCurrent(const QmLayerEntry& entry) {
    // Only the entry's object id is passed on, not the entry itself.
    edits_.setCurrentLayer(entry.objectId);
}
