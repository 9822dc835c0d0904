/*
 * Turns a layer entry into a layer table record pointer for the span of one scope, then gives the
 * record back. In transaction mode the entry's own record is borrowed. In direct mode the record
 * is opened by object id, reused when it is already open elsewhere, or fetched through a
 * transaction manager. release closes only a record this object opened itself.
 * qmWriteLayerProperty builds one such pointer per layer and runs a setter on it.
 */
#include "layers/QmAutoLayerRecordPtr.h"

#include "KtDbLayerTableRecord.h"
#include "KtDbTransactionManager.h"
#include "layers/QmLayerEntry.h"

QmAutoLayerRecordPtr::QmAutoLayerRecordPtr() = default;

QmAutoLayerRecordPtr::QmAutoLayerRecordPtr(const QmLayerEntry* entry, bool openNow)
    : openNow_(openNow ? 1 : 0) {
    // openErased true, so an erased layer can still be opened in direct mode.
    take(entry, true);
}

QmAutoLayerRecordPtr::QmAutoLayerRecordPtr(const QmLayerEntry* entry, bool openNow, LiveOnly)
    : openNow_(openNow ? 1 : 0) {
    // The LiveOnly tag differs from the two-argument form only here: openErased is false.
    take(entry, false);
}

QmAutoLayerRecordPtr::QmAutoLayerRecordPtr(KtDbTransactionManager* tm, const QmLayerEntry* entry,
                                           bool openNow)
    : openNow_(openNow ? 1 : 0) {
    // Without a transaction manager, or in transaction mode, this behaves exactly like the
    // two-argument constructor.
    if (!tm || !openNow) {
        take(entry, true);
        return;
    }
    // An absent or invalid entry leaves record_ null and status_ at eNullObjectId.
    if (!entry || !entry->valid)
        return;
    id_ = entry->objectId;
    KtDbObject* obj = nullptr;
    status_ = tm->getObject(obj, id_, KtDb::kForRead, true);
    record_ = KtDbLayerTableRecord::cast(obj);
    // The fetch reported eOk but the cast failed. A non-null object that is not a layer gives
    // eNotThatKindOfClass; no object gives eNullObjectId.
    if (status_ == Morv::eOk && !record_)
        status_ = obj ? Morv::eNotThatKindOfClass : Morv::eNullObjectId;
    // Marks the record as owned by the transaction, so release never closes it.
    viaTransaction_ = 1;
}

QmAutoLayerRecordPtr::~QmAutoLayerRecordPtr() {
    release();
}

Morv::ErrorStatus QmAutoLayerRecordPtr::close() {
    if (!record_)
        return Morv::eNullObjectId;
    release();
    return Morv::eOk;
}

void QmAutoLayerRecordPtr::take(const QmLayerEntry* entry, bool openErased) {
    if (!entry || !entry->valid)
        return;
    id_ = entry->objectId;
    if (!openNow_) {
        // Transaction mode: the dialog's transaction opened the record and keeps it.
        record_ = entry->record;
        status_ = record_ ? Morv::eOk : Morv::eNullObjectId;
        return;
    }
    openById(openErased);
}

void QmAutoLayerRecordPtr::openById(bool openErased) {
    if (!id_.isValid()) {
        status_ = Morv::eInvalidId;
        return;
    }
    const KtRxClass* layerClass = KtDbLayerTableRecord::desc();
    if (!layerClass) {
        status_ = Morv::eNullObjectId;
        return;
    }
    // The stub is looked up before any open so that the class and the current open state can be
    // checked without opening anything.
    KtDbObject* existing = ktdbStubObject(id_);
    if (!existing) {
        status_ = Morv::eNullObjectId;
        return;
    }
    if (!existing->isKindOf(layerClass)) {
        status_ = Morv::eNotThatKindOfClass;
        return;
    }
    if (existing->isReadEnabled()) {
        // Someone else has it open; use it as it is and leave closing to them.
        record_ = static_cast<KtDbLayerTableRecord*>(existing);
        foundOpen_ = 1;
        status_ = Morv::eOk;
        return;
    }
    KtDbObject* obj = nullptr;
    const Morv::ErrorStatus es = ktdbOpenObject(obj, id_, KtDb::kForRead, openErased, layerClass);
    if (es == Morv::eOk) {
        record_ = static_cast<KtDbLayerTableRecord*>(obj);
    } else if (es == Morv::eWasOpenForWrite || es == Morv::eWasOpenForRead ||
               es == Morv::eNotOpenForWrite || es == Morv::eWasOpenForNotify) {
        record_ = KtDbLayerTableRecord::cast(ktdbStubObject(id_));
        foundOpen_ = record_ ? 1 : 0;
    }
    status_ = record_ ? Morv::eOk : Morv::eNullObjectId;
}

void QmAutoLayerRecordPtr::release() {
    // Closes only a record this object opened itself: direct mode, not found open, not from a
    // transaction, and not while the record is undoing. The pointer and status are reset in every
    // case, so a second close answers eNullObjectId.
    if (record_ && !id_.isNull() && !foundOpen_ && openNow_ && !viaTransaction_ &&
        !record_->isUndoing())
        record_->close();
    record_ = nullptr;
    status_ = Morv::eNullObjectId;
}

int qmWriteLayerProperty(KtDbTransactionManager* tm, const std::vector<const QmLayerEntry*>& layers,
                         bool openNow,
                         const std::function<Morv::ErrorStatus(KtDbLayerTableRecord*)>& set) {
    int written = 0;
    for (const QmLayerEntry* entry : layers) {
        // Each layer gets its own scoped pointer, released at the end of the iteration before the
        // next layer is opened.
        QmAutoLayerRecordPtr layer(tm, entry, openNow);
        if (layer.status() != Morv::eOk)
            continue;
        KtDbLayerTableRecord* rec = layer.record();
        // A record that is already writable gets the setter directly and is not downgraded
        // afterwards.
        if (rec->isWriteEnabled()) {
            written += set(rec) == Morv::eOk ? 1 : 0;
        } else if (rec->upgradeOpen() == Morv::eOk) {
            written += set(rec) == Morv::eOk ? 1 : 0;
            rec->downgradeOpen();
        }
    }
    return written;
}
