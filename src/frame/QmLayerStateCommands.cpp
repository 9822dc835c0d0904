// LAYERSTATE and LAYERSTATESAVE: each prepares a layer data object on the current drawing,
// shows its Layer State Manager (or only the save dialog), and writes back what the user
// changed: the layer states always, the layers only when a state was restored or an
// imported state applied.

#include "KtApDocManager.h"
#include "KtEdInput.h"
#include "KtEdLayerTableChanges.h"
#include "KtEdSysVar.h"
#include "KtUiFrame.h"
#include "QmLayerAppsModule.h"
#include "QmLayerWindows.h"
#include "QmResourceIds.h"
#include "QmResourceScope.h"
#include "ktds.h"
#include "layerdata/CMorvLayerP.h"
#include "statedialogs/CQmSaveLayerStateDlg.h"

#include <QMainWindow>

#include <cstdio>

namespace {

// Both commands open windows; the batch runner has none to show.
bool desktopPresent(const char* command) {
    if (ktedGetMorvFrame())
        return true;
    const std::string format = LoadModuleString(QmRes::kStateNeedsDesktop);
    ktutPrintf(format.empty() ? "\n%s needs the desktop application.\n" : format.c_str(), command);
    return false;
}

void tellUnwritten(int failures) {
    if (failures <= 0)
        return;
    const std::string format = LoadModuleString(QmRes::kStateLayersNotWritten);
    ktutPrintf(format.empty() ? "\n%d layer(s) could not be changed.\n" : format.c_str(), failures);
}

// The layers made while the window was open (their lists have no entity name yet).
int makeNewLayers(CMorvLayerP& data) {
    int failures = 0;
    for (const QmLayerDataMap::Layer& layer : data.stateManager().layerMap())
        if (!qmFindGroup(layer.list.get(), -1) && ktdbEntMake(layer.list.get()) != kRtNorm)
            ++failures;
    return failures;
}

// Writes what the window's result asks for (nothing without a drawing).
void writeResult(CMorvLayerP& data, int result) {
    CQmLayerStateManDlg& manager = data.stateManager();
    if (!data.database())
        return;
    if (result == kQmLayerStateRestored || result == kQmLayerStateImported) {
        tellUnwritten(data.writeChangedLayers());
        manager.writeStates();
        ktedAnnounceLayerTableChanged(data.database());
    } else if (result == kQmLayerStateClosed) {
        tellUnwritten(makeNewLayers(data));
        manager.writeStates();
    }
}

} // namespace

void qmRunLayerStateManager() {
    QmResourceScope resources;
    if (desktopPresent("LAYERSTATE")) {
        CMorvLayerP data;
        data.prepare(qmCurrentDatabase());
        const int result = data.stateManager().DoModal(ktedGetMorvFrame());
        writeResult(data, result);
    }
    ktedRetVoid();
}

void qmSaveLayerStateCommand() {
    QmResourceScope resources;
    if (desktopPresent("LAYERSTATESAVE")) {
        CMorvLayerP data;
        data.prepare(qmCurrentDatabase());
        CQmLayerStateManDlg& manager = data.stateManager();
        manager.loadStates();
        CQmSaveLayerStateDlg dialog(manager, ktedGetMorvFrame());
        dialog.setSpaceKind(manager.isModelSpace() ? QmSpaceKind::kModel : QmSpaceKind::kLayout);
        dialog.DoModal();
        // Written whether or not a state was saved: a state converted from legacy data on
        // loading is kept as well.
        if (data.database())
            manager.writeStates();
    }
    ktedRetVoid();
}
