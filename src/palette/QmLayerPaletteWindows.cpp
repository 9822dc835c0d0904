// The palette's commands (LAYERPALETTE, LAYERCLOSE), the style export, and the long-lived
// objects the palette adds to the module.

#include "BriskoSettings.h"
#include "KtEdInput.h"
#include "KtUiFrame.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmLayerWindows.h"
#include "managerdlg/QmLayerPropManagerDlg.h"
#include "palette/CMorvLayerPaletteSet.h"
#include "palette/MorvLayerCuixManager.h"
#include "palette/QmLayerManagerWnd.h"
#include "palette/QmLayerPaletteHolder.h"
#include "palette/QmLayerPaletteInstall.h"
#include "palette/QmLayerPaletteReactors.h"

#include <QMainWindow>

QmLayerPaletteHolder::QmLayerPaletteHolder(CMorvLayerPaletteSet* set) : set_(set) {}

// set_ is a QPointer, so when the main frame has already destroyed the palette set the pointer is
// null and this delete does nothing.
QmLayerPaletteHolder::~QmLayerPaletteHolder() {
    delete set_.data();
}

CMorvLayerPaletteSet* QmLayerPaletteHolder::paletteSet() const {
    return set_.data();
}

void qmShowLayerPalette() {
    QMainWindow* frame = ktedGetMorvFrame();
    if (!frame) {
        ktutPrintf("The layer palette needs the desktop application.\n");
        return;
    }
    if (CMorvLayerPaletteSet* set = qmModulePaletteSet()) {
        // While it was hidden the palette followed nothing; shown again it reads the
        // current drawing afresh.
        const bool wasHidden = !set->isVisible();
        if (QmLayerManagerWnd* window = set->window()) {
            KtDbDatabase* db = qmCurrentDatabase();
            // The window is rebound only when a drawing is current and the window was hidden or
            // shows another drawing. The window's own model-space choice is kept.
            if (db && (wasHidden || db != window->database()))
                window->rebind(db, window->dialog()->IsModelSpace());
        }
        set->ShowControlBar(true);
        // A floating set that rolls up by itself is rolled out, so that showing it makes its
        // content visible.
        if (set->isFloating() && set->autoRollup())
            set->rollOut();
        return;
    }
    QmModuleObject& slot = QmLayerAppsModule::instance().paletteSet();
    auto* set = new CMorvLayerPaletteSet(frame);
    // The holder takes the set into the module's slot before creation, so a failed createIn can be
    // undone by destroying the slot.
    slot.reset(new QmLayerPaletteHolder(set));
    if (!set->createIn(frame)) {
        slot.destroy();
        return;
    }
    set->ShowControlBar(true);
}

void qmHideLayerPalette() {
    // The hidden state is recorded with the application service even when no palette set exists.
    briskoMainAppService()->setLayerPaletteShown(false);
    CMorvLayerPaletteSet* set = qmModulePaletteSet();
    if (set && set->isVisible())
        set->ShowControlBar(false);
}

void qmUpdateLayerPaletteStyle() {
    if (CMorvLayerPaletteSet* set = qmModulePaletteSet())
        set->applyUiStyle();
}

namespace {

// Each maker replaces whatever its slot held. The document reactor gets the document the module
// frame passes and the module's own links.
void makeEditorReactor(QmModuleObject& slot) {
    slot.reset(new QmLayerPaletteEditorReactor());
}

void makeDocumentReactor(QmModuleObject& slot, KtApDocument* doc) {
    slot.reset(new QmLayerPaletteDocReactor(doc));
}

void makeWorkspaceManager(QmModuleObject& slot) {
    slot.reset<IMorvPalettePropManager>(new MorvLayerCuixManager());
}

// Built into the module, the palette's objects are made when the module registers its
// commands.
[[maybe_unused]] const bool installed = (qmInstallLayerPaletteObjects(), true);

} // namespace

void qmInstallLayerPaletteObjects() {
    QmModuleObjectMakers makers;
    makers.editorReactor = makeEditorReactor;
    makers.documentReactor = makeDocumentReactor;
    makers.workspaceManager = makeWorkspaceManager;
    QmLayerAppsModule::instance().setObjectMakers(makers);
}
