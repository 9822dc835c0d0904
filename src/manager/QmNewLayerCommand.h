#pragma once

#include "KtDbObjectId.h"

#include <functional>
#include <vector>

class QmLayerPropManager;
struct QmLayerEntry;

// What the new-layer command asks of its window. Empty callables use the module's own
// message box and notice box.
struct QmNewLayerHooks {
    // Direct mode: whether the current document runs a command that forbids changes now.
    std::function<bool()> isBusy;
    // Shows a refusal (text and caption string ids).
    std::function<void(int textId, int captionId)> refuse;
    // Shows the notice with a do-not-show-again choice (string id).
    std::function<void(int messageId)> notice;
};

struct QmNewLayerResult {
    KtDbObjectId layer;          // null when none was made
    bool refusedBusy = false;    // refused in direct mode while the document was busy
    bool hiddenByFilter = false; // the current filter does not show the new layer
};

// The manager window's new-layer command: makes a layer, copies the properties of the
// first selected layer (selection in list order) or gives it CONTINUOUS when none is
// selected, adds it to the current group filter and the group filters above it, and tells
// the user when the current filter hides it. The caller refills the list (and, in direct
// mode, starts renaming the new row).
QmNewLayerResult qmNewLayerCommand(QmLayerPropManager& manager,
                                   const std::vector<const QmLayerEntry*>& selection,
                                   const QmNewLayerHooks& hooks = {});
