#pragma once

#include "KtDbObjectId.h"
#include "MorvErrorStatus.h"

#include <cstdint>
#include <functional>
#include <vector>

class KtDbLayerTableRecord;
class KtDbTransactionManager;
struct QmLayerEntry;

// A scoped accessor that turns a layer entry into an opened layer record and releases it.
// With openNow false (transaction mode) it borrows the entry's record and never closes it;
// with openNow true (direct mode) it opens the record itself and closes it, unless it found
// it open elsewhere or got it through a transaction.
class QmAutoLayerRecordPtr {
public:
    // Asks for live records only: an erased layer is not opened.
    struct LiveOnly {};

    QmAutoLayerRecordPtr();
    QmAutoLayerRecordPtr(const QmLayerEntry* entry, bool openNow);
    QmAutoLayerRecordPtr(const QmLayerEntry* entry, bool openNow, LiveOnly);
    QmAutoLayerRecordPtr(KtDbTransactionManager* tm, const QmLayerEntry* entry, bool openNow);
    virtual ~QmAutoLayerRecordPtr();
    QmAutoLayerRecordPtr(const QmAutoLayerRecordPtr&) = delete;
    QmAutoLayerRecordPtr& operator=(const QmAutoLayerRecordPtr&) = delete;

    KtDbLayerTableRecord* record() const { return record_; }
    // 0 while a record is held; test it before touching the record.
    Morv::ErrorStatus status() const { return status_; }
    KtDbObjectId objectId() const { return id_; }
    bool foundOpen() const { return foundOpen_ != 0; }
    bool viaTransaction() const { return viaTransaction_ != 0; }

    // eNullObjectId when nothing is held; otherwise releases as the destructor does.
    Morv::ErrorStatus close();

private:
    void take(const QmLayerEntry* entry, bool openErased);
    void openById(bool openErased);
    void release();

    KtDbLayerTableRecord* record_ = nullptr;
    Morv::ErrorStatus status_ = Morv::eNullObjectId;
    std::int32_t foundOpen_ = 0;
    std::uint8_t openNow_ = 0;
    std::int32_t viaTransaction_ = 0;
    KtDbObjectId id_;
};

// Writes one property to each layer in order: a layer that cannot be opened, or whose
// record cannot be made writable, is passed over without a message. The record is put
// back to read after the setter when it had to be upgraded. Returns how many layers took
// the value (the setter answered eOk).
int qmWriteLayerProperty(KtDbTransactionManager* tm, const std::vector<const QmLayerEntry*>& layers,
                         bool openNow,
                         const std::function<Morv::ErrorStatus(KtDbLayerTableRecord*)>& set);
