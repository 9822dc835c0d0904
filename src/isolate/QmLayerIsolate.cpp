// Isolate support: before the host's isolate command turns layers off or locks them, how
// every layer stood is saved as the layer state "_LAYISO_STATE", and which layout and
// viewport were current is noted as extended data of "AcLayerTools" on the layer states
// dictionary. Unisolating puts the five isolate settings of that state back (on/off, frozen,
// locked and the two viewport freezes), either through the host's layer state manager or
// through the module's own restore, and forgets both pieces. Nothing here prints.

#include "KtApDocManager.h"
#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbDictionary.h"
#include "KtDbLayerStateManager.h"
#include "KtDbLayoutManager.h"
#include "KtDbNames.h"
#include "KtDbTransactionManager.h"
#include "KtDbXData.h"
#include "KtEdSysVar.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmLayerWindows.h"
#include "frame/QmResourceScope.h"
#include "ktds.h"
#include "layerdata/CMorvLayerP.h"

#include <memory>
#include <string>

namespace {

constexpr const char* kIsolateState = "_LAYISO_STATE";
constexpr const char* kIsolateApp = "AcLayerTools";
// On/off, frozen, locked, frozen in new viewports and frozen in the current viewport.
constexpr int kIsolateMask = 535;

// The layer data object with the drawing's states read.
void prepare(CMorvLayerP& data, KtDbDatabase* db) {
    data.prepare(db);
    data.stateManager().loadStates();
}

std::string handleText(KtDbObjectId id) {
    char buf[256] = {};
    if (id.isNull() || !id.handle().getIntoAsciiBuffer(buf, sizeof buf))
        return {};
    return buf;
}

// The object of a handle text; null for an empty, malformed or unknown handle.
KtDbObjectId idOfHandle(KtDbDatabase* db, std::string_view text, bool createIfNotFound) {
    KtDbObjectId id;
    const KtDbHandle handle(text);
    if (handle.isNull() || db->getKtDbObjectId(id, createIfNotFound, handle) != Morv::eOk)
        return {};
    return id;
}

// The layout whose block is the current space; null when it cannot be found.
KtDbObjectId activeLayoutId(KtDbDatabase* db) {
    const KtDbObjectId btrId = KtDbLayoutManager(db).getActiveLayoutBTRId();
    if (btrId.isNull())
        return {};
    KtDbBlockTableRecord* btr = nullptr;
    if (ktdbOpenObject(btr, btrId, KtDb::kForRead) != Morv::eOk || !btr)
        return {};
    const KtDbObjectId layoutId = btr->getLayoutId();
    btr->close();
    return layoutId;
}

struct RbFree {
    void operator()(resbuf* rb) const { ktutRelRb(rb); }
};
using RbPtr = std::unique_ptr<resbuf, RbFree>;

// Appends items to the dictionary's data list and writes it (a -3 with an application's
// 1001 and its items replaces that application's extended data; without items, removes it).
bool writeDictionaryXData(KtDbObjectId dictId, resbuf* items) {
    RbPtr tail(items);
    ktds_name ename = {0, 0};
    if (ktdbGetJdsName(ename, dictId) != Morv::eOk)
        return false;
    RbPtr list(ktdbEntGet(ename));
    if (!list)
        return false;
    resbuf* last = list.get();
    while (last->rbnext)
        last = last->rbnext;
    last->rbnext = tail.release();
    return ktdbEntMod(list.get()) == kRtNorm;
}

} // namespace

void qmRecordIsolation() {
    KtDbDatabase* db = qmCurrentDatabase();
    if (!db)
        return;
    QmResourceScope resources;
    CMorvLayerP data;
    prepare(data, db);
    CQmLayerStateManDlg& manager = data.stateManager();
    manager.saveStateByName(kIsolateState, "");
    manager.writeStates();

    KtDbLayerStateManager* states = db->getLayerStateManager();
    if (!states)
        return;
    const KtDbObjectId dictId = states->layerStatesDictionaryId(true);
    if (dictId.isNull())
        return;
    std::string viewport = "0";
    if (const KtDbObjectId vp = ktedGetCurViewportObjectId(); !vp.isNull())
        viewport = handleText(vp);
    // Without a layout to go back to, no context is written (an earlier one stays).
    const KtDbObjectId layoutId = activeLayoutId(db);
    if (layoutId.isNull())
        return;
    const std::string layout = handleText(layoutId);
    ktdbRegApp(kIsolateApp);
    writeDictionaryXData(dictId, ktutBuildList(-3, 1001, kIsolateApp, 1000, layout.c_str(), 1000,
                                               viewport.c_str(), 0));
}

int qmRestoreIsolationThroughHost() {
    KtDbDatabase* db = qmCurrentDatabase();
    if (!db)
        return 0;
    QmResourceScope resources;
    KtDbTransactionManager* tm = db->transactionManager();
    tm->startTransaction();
    auto fail = [tm] {
        tm->abortTransaction();
        return 0;
    };
    KtDbLayerStateManager* states = db->getLayerStateManager();
    if (!states || !states->hasLayerState(kIsolateState))
        return fail();
    KtDbDictionary* dict = nullptr;
    if (tm->getObject(dict, states->layerStatesDictionaryId(false), KtDb::kForWrite) != Morv::eOk ||
        !dict)
        return fail();
    KtDbTagList context;
    if (!ktdbGetXData(dict, kIsolateApp, context))
        return fail();

    KtDbObjectId layoutId, viewportId;
    if (context.size() >= 1 && !context.value(0).empty())
        layoutId = idOfHandle(db, context.value(0), false);
    if (context.size() >= 2 && !context.value(1).empty() && context.value(1) != "0")
        viewportId = idOfHandle(db, context.value(1), false);
    ktdbRemoveXData(dict, kIsolateApp);
    if (!layoutId.isNull())
        KtDbLayoutManager(db).setCurrentLayoutId(layoutId);
    states->restoreLayerState(kIsolateState, viewportId, KtDbLayerStateManager::kUndefDoNothing,
                              kIsolateMask);
    states->deleteLayerState(kIsolateState);
    tm->endTransaction();
    return 1;
}

int qmRestoreIsolation() {
    KtDbDatabase* db = qmCurrentDatabase();
    KtDbLayerStateManager* states = db ? db->getLayerStateManager() : nullptr;
    if (!states)
        return 0;
    QmResourceScope resources;
    KtDbObjectId dictId = states->layerStatesDictionaryId(true);
    if (dictId.isNull())
        return 0;

    ktdbRegApp(kIsolateApp);
    ktds_name ename = {0, 0};
    if (ktdbGetJdsName(ename, dictId) != Morv::eOk)
        return 0;
    RbPtr apps(ktutBuildList(kRtStr, kIsolateApp, 0));
    RbPtr list(ktdbEntGetX(ename, apps.get()));
    const resbuf* app = list.get();
    while (app && app->restype != 1001)
        app = app->rbnext;
    if (!app || !app->resval.rstring || !ktdbEqualNoCase(app->resval.rstring, kIsolateApp))
        return 0;
    std::string layout, viewport;
    const resbuf* item = app->rbnext;
    if (item && item->restype == 1000) {
        layout = item->resval.rstring ? item->resval.rstring : "";
        item = item->rbnext;
        if (item && item->restype == 1000)
            viewport = item->resval.rstring ? item->resval.rstring : "";
    }
    list.reset();

    if (const KtDbObjectId layoutId = idOfHandle(db, layout, true); !layoutId.isNull())
        KtDbLayoutManager(db).setCurrentLayoutId(layoutId);
    KtDbObjectId viewportId;
    if (!viewport.empty() && viewport != "0")
        viewportId = idOfHandle(db, viewport, false);

    CMorvLayerP data;
    prepare(data, db);
    CQmLayerStateManDlg& manager = data.stateManager();
    manager.setViewportId(viewportId);
    manager.setRestoreOptions(kIsolateMask);
    if (const int row = manager.findStateRow(kIsolateState); row >= 0) {
        manager.setSelectedRow(row);
        if (CQmLayerStateManDlg::Entry* entry = manager.selectedEntry())
            manager.restoreState(*entry, entry->state->restoreMask(), true);
    }
    // Only the lists that differ from their layers are written; each layer is found
    // through the load's own record of it, not by walking the layer table per list.
    data.writeChangedLayers();
    manager.deleteStateByName(kIsolateState);
    manager.writeStates();

    states = db->getLayerStateManager();
    dictId = states ? states->layerStatesDictionaryId(true) : KtDbObjectId();
    if (dictId.isNull())
        return 0;
    writeDictionaryXData(dictId, ktutBuildList(-3, 1001, kIsolateApp, 0));
    return 1;
}
