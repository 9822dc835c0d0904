/*
 * Creates a layer for the manager window and fills in its properties. qmNewLayerCommand first
 * refuses in direct mode while the document is busy, then takes the document lock, has the manager
 * make the layer and opens its record for write through NewLayerRecord. The record gets the
 * properties of the first selected layer (plus its current-viewport freeze and overrides in a
 * layout) or the CONTINUOUS linetype. The layer then joins the user group filters from the current
 * one upward. The record is closed before the manager re-reads the row, and a notice follows when
 * the current filter hides the layer.
 */
#include "manager/QmNewLayerCommand.h"

#include "BriskoUiService.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbTransactionManager.h"
#include "KtLyLayerFilter.h"
#include "QmResourceIds.h"
#include "frame/QmMessageBox.h"
#include "layers/QmAutoLayerRecordPtr.h"
#include "manager/QmLayerMsgbox.h"
#include "manager/QmLayerPropManager.h"

#include <memory>

namespace {

// The new layer, opened for write for the length of the command.
class NewLayerRecord {
public:
    // With a transaction manager the record comes from its transaction and stays open until that
    // ends. Without one, only direct mode opens the record itself; a failed open, or neither mode,
    // leaves the record null, and the command then stops.
    NewLayerRecord(QmLayerPropManager& manager, KtDbObjectId id) : direct_(manager.IsDirectMode()) {
        if (KtDbTransactionManager* tm = manager.TransactionManager())
            tm->getObject(record_, id, KtDb::kForWrite);
        else if (direct_ && ktdbOpenObject(record_, id, KtDb::kForWrite) != Morv::eOk)
            record_ = nullptr;
    }
    ~NewLayerRecord() { close(); }
    NewLayerRecord(const NewLayerRecord&) = delete;
    NewLayerRecord& operator=(const NewLayerRecord&) = delete;

    KtDbLayerTableRecord* get() const { return record_; }
    // Only a record this class opened in direct mode is closed here; one from a transaction is
    // left to it. Nulling the pointer makes a later call, such as the destructor's after an
    // explicit close, do nothing.
    void close() {
        if (record_ && direct_)
            record_->close();
        record_ = nullptr;
    }

private:
    KtDbLayerTableRecord* record_ = nullptr;
    bool direct_;
};

// The linetype is looked up by name in the linetype table first. When the table cannot be opened
// or has no such name, the database's continuous linetype is used. If both are null, the layer
// keeps the linetype it was made with.
void giveContinuous(KtDbDatabase* db, KtDbLayerTableRecord* layer) {
    KtDbSymbolTable* linetypes = nullptr;
    KtDbObjectId continuous;
    if (ktdbOpenObject(linetypes, db->linetypeTableId(), KtDb::kForRead) == Morv::eOk) {
        linetypes->getAt("CONTINUOUS", continuous);
        linetypes->close();
    }
    if (continuous.isNull())
        continuous = db->continuousLinetype();
    if (!continuous.isNull())
        layer->setLinetypeObjectId(continuous);
}

void copyProperties(KtDbDatabase* db, const KtDbLayerTableRecord* model,
                    KtDbLayerTableRecord* layer) {
    layer->setIsFrozen(model->isFrozen());
    layer->setIsLocked(model->isLocked());
    layer->setIsOff(model->isOff());
    layer->setColor(model->color());
    // A layer's plot style only means something where plot styles are named.
    if (!db->plotStyleMode() && !model->plotStyleNameId().isNull())
        layer->setPlotStyleName(model->plotStyleNameId());
    // Linetype, lineweight, transparency, description, plottability and VPDFLT are copied whatever
    // the plot style mode is.
    layer->setLinetypeObjectId(model->linetypeObjectId());
    layer->setLineWeight(model->lineWeight());
    layer->setTransparency(model->transparency());
    layer->setDescription(model->description());
    layer->setIsPlottable(model->isPlottable());
    layer->setVPDFLT(model->VPDFLT());
}

// In a layout: the model's freeze and overrides in the current viewport go to the layer.
void copyViewportState(QmLayerPropManager& manager, const KtDbLayerTableRecord* model,
                       KtDbLayerTableRecord* layer) {
    // Without a current viewport nothing is copied. A viewport that is not write-enabled is
    // upgraded only for the freeze and downgraded right after. If the upgrade fails, the freeze is
    // skipped, but the overrides are still copied.
    KtDbViewport* viewport = manager.GetCurrentViewport();
    if (!viewport)
        return;
    const KtDbObjectId vp = viewport->objectId();
    if (viewport->isLayerFrozenInViewport(model->objectId())) {
        const bool upgraded = !viewport->isWriteEnabled() && viewport->upgradeOpen() == Morv::eOk;
        if (viewport->isWriteEnabled())
            viewport->freezeLayersInViewport({layer->objectId()});
        if (upgraded)
            viewport->downgradeOpen();
    }
    // Each of the four properties is written for this viewport only where the model has an
    // override in it, so the new layer gets no override that the model lacks.
    bool isOverride = false;
    const KtCmColor color = model->color(vp, &isOverride);
    if (isOverride)
        layer->setColor(color, vp);
    const KtDbObjectId linetype = model->linetypeObjectId(vp, &isOverride);
    if (isOverride)
        layer->setLinetypeObjectId(linetype, vp);
    const int weight = model->lineWeight(vp, &isOverride);
    if (isOverride)
        layer->setLineWeight(weight, vp);
    const KtDbObjectId plotStyle = model->plotStyleNameId(vp, &isOverride);
    if (isOverride)
        layer->setPlotStyleName(plotStyle, vp);
    // Only in direct mode is the viewport closed here; otherwise it is left as it came.
    if (manager.IsDirectMode())
        viewport->close();
}

// A group filter the user made, which holds layers by id.
KtLyLayerGroup* userGroup(KtLyLayerFilter* filter) {
    // Null for a missing filter, one that does not hold layers by id, or one that is generated.
    // The parent walk in qmNewLayerCommand stops at the first null.
    if (!filter || !filter->isIdFilter() || filter->dynamicallyGenerated())
        return nullptr;
    return dynamic_cast<KtLyLayerGroup*>(filter);
}

} // namespace

QmNewLayerResult qmNewLayerCommand(QmLayerPropManager& manager,
                                   const std::vector<const QmLayerEntry*>& selection,
                                   const QmNewLayerHooks& hooks) {
    QmNewLayerResult result;
    const bool direct = manager.IsDirectMode();
    // The busy test applies only in direct mode and only when the window gave an isBusy callable.
    if (direct && hooks.isBusy && hooks.isBusy()) {
        if (hooks.refuse)
            hooks.refuse(QmRes::kBusyMessage, QmRes::kBusyCaption);
        else
            qmMessageBoxId(QmRes::kBusyMessage, MB_OK | MB_ICONEXCLAMATION, QmRes::kBusyCaption);
        result.refusedBusy = true;
        return result;
    }
    KtDbDatabase* db = manager.GetDatabase();
    if (!db)
        return result;
    // The palette changes the drawing under the document's lock, as every edit does.
    std::unique_ptr<KtApDocLockScope> lock;
    // The lock is held until the function returns, so it also covers the copying, the filter
    // changes and the re-read.
    if (direct)
        if (KtApDocument* doc = ktDocManagerPtr()->document(db))
            lock = std::make_unique<KtApDocLockScope>(doc);

    result.layer = manager.NewLayer();
    // No layer was made: the result's id stays null, which tells the caller to do nothing more.
    if (result.layer.isNull())
        return result;
    NewLayerRecord layer(manager, result.layer);
    // The record could not be opened: the id is returned, but nothing is copied and no filter is
    // changed.
    if (!layer.get())
        return result;

    // A null first entry counts as no selection.
    if (selection.empty() || !selection.front()) {
        giveContinuous(db, layer.get());
    } else {
        QmAutoLayerRecordPtr model(manager.TransactionManager(), selection.front(),
                                   manager.OpenNow());
        // When the model cannot be opened, the new layer keeps the properties it was made with.
        if (model.status() == Morv::eOk) {
            copyProperties(db, model.record(), layer.get());
            if (!db->tilemode())
                copyViewportState(manager, model.record(), layer.get());
        }
    }

    KtLyLayerFilter* current = manager.GetCurrentFilter();
    // The walk adds the layer to the current filter and each parent while it is a user group. For
    // example, with group B inside group A inside a property filter, B and A get the layer and the
    // walk stops at the property filter.
    if (userGroup(current)) {
        for (KtLyLayerFilter* f = current; KtLyLayerGroup* group = userGroup(f); f = f->parent())
            group->addLayerId(result.layer);
        if (direct)
            manager.SaveFilters();
    }
    // The test runs while the record is still open. When there is no current filter, the layer
    // never counts as hidden.
    result.hiddenByFilter = current && !current->filter(layer.get());
    // Closed before the re-read so that the row is read from the finished record.
    layer.close();
    manager.Reread({result.layer});

    if (result.hiddenByFilter) {
        if (hooks.notice)
            hooks.notice(QmRes::kNoticeLayerHiddenByFilter);
        else
            qmShowNotice(QmRes::kNoticeLayerHiddenByFilter);
    }
    return result;
}
