/*
 * Holds the command table that the module registers and the frames that run its layer commands.
 * Most handlers open a QmResourceScope so the module's resource library is current, then hand off
 * to a window or operation declared in QmLayerWindows.h. "LAYER" chooses the modal dialog or the
 * palette by "LayerDlgMode". The classic frame runs the dialog on the current database and, only
 * on OK, announces the layer table change and rewrites "CLAYER". The exported functions forward to
 * the same handlers.
 */
#include "QmLayerCommands.h"

#include "KtApDocManager.h"
#include "KtEdLayerTableChanges.h"
#include "KtEdSysVar.h"
#include "QmLayerAppsModule.h"
#include "QmLayerWindows.h"
#include "QmResourceIds.h"
#include "QmResourceScope.h"
#include "ktds.h"

#include <iterator>

namespace {

// Dialog results of the window framework.
constexpr int kDialogOk = 1;

// qmCommandTable hands the rows out in this order. The four layer-window commands are transparent,
// and LAYERCLOSE also asks for a redraw. The state commands and LAYFRZ are modal.
const QmCommandInfo commandTable[] = {
    {"LAYERSTATE", QmRes::kCmdLayerState, KtEd::kModal, qmLayerStateCommand},
    {"LAYERSTATESAVE", QmRes::kCmdLayerStateSave, KtEd::kModal, LayerStateSaveCmd},
    {"LAYFRZ", QmRes::kCmdLayFrz, KtEd::kModal, qmLayFrzCommand},
    {"LAYER", QmRes::kCmdLayer, KtEd::kTransparent, qmLayerCommand},
    {"LAYERCLOSE", QmRes::kCmdLayerClose, KtEd::kTransparent | KtEd::kRedraw, qmLayerCloseCommand},
    {"CLASSICLAYER", QmRes::kCmdClassicLayer, KtEd::kTransparent, qmClassicLayerCommand},
    {"LAYERPALETTE", QmRes::kCmdLayerPalette, KtEd::kTransparent, qmLayerPaletteCommand},
};

bool modalDialogWanted() {
    // mode starts at 1, so a failed read picks the palette. Only a successful read of 0 picks the
    // dialog.
    int mode = 1;
    return ktedGetVarInt("LayerDlgMode", mode) == kRtNorm && mode == 0;
}

// Writes "CLAYER" back as it is, which makes the host refresh what shows the current layer.
void refreshCurrentLayer() {
    std::string name;
    if (ktedGetVarString("CLAYER", name) == kRtNorm)
        ktedSetVarString("CLAYER", name);
}

} // namespace

const QmCommandInfo* qmCommandTable(int* count) {
    // count may be null, and then only the table pointer comes back. std::size gives 7 here.
    if (count)
        *count = static_cast<int>(std::size(commandTable));
    return commandTable;
}

void qmLayerCommandFrame(QmModalLayerDialog runDialog, void (*showPalette)()) {
    if (modalDialogWanted())
        qmClassicLayerCommandFrame(runDialog);
    else
        showPalette();
}

void qmClassicLayerCommandFrame(QmModalLayerDialog runDialog) {
    // When reached through LAYER, this scope nests inside the caller's. It saves and then puts
    // back the module's own handle.
    QmResourceScope resources;
    KtDbDatabase* db = qmCurrentDatabase();
    // Any result other than 1, such as 2 for Cancel, leaves the drawing unannounced and "CLAYER"
    // untouched.
    if (runDialog(db) != kDialogOk)
        return;
    ktedAnnounceLayerTableChanged(db);
    refreshCurrentLayer();
}

void qmLayerCommand() {
    QmResourceScope resources;
    qmLayerCommandFrame(qmRunLayerManagerDialog, qmShowLayerPalette);
}

void qmClassicLayerCommand() {
    qmClassicLayerCommandFrame(qmRunLayerManagerDialog);
}

void qmLayerPaletteCommand() {
    QmResourceScope resources;
    qmShowLayerPalette();
}

void qmLayerCloseCommand() {
    QmResourceScope resources;
    qmHideLayerPalette();
}

void qmLayerStateCommand() {
    qmRunLayerStateManager();
}

void qmLayFrzCommand() {
    qmFreezePickedLayers();
}

// ---- Exports ----------------------------------------------------------------------------

void LayerDialog() {
    // Takes the same path as the "LAYER" command, including the "LayerDlgMode" choice.
    qmLayerCommand();
}

void MorvUpdateLayerMgrUIStyle() {
    QmResourceScope resources;
    qmUpdateLayerPaletteStyle();
}

void LayerStateSaveCmd() {
    qmSaveLayerStateCommand();
}

void LayIso() {
    qmRecordIsolation();
}

int LayUniso() {
    return qmRestoreIsolation();
}

int LayUnisoNew() {
    return qmRestoreIsolationThroughHost();
}
