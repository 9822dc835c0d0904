#pragma once

#include "KtDbObjectId.h"
#include "MorvErrorStatus.h"
#include "manager/QmLayerSnapshot.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class KtDbDatabase;
class KtDbLayerTable;
class KtDbLayerTableRecord;
class KtDbTransaction;
class KtDbTransactionManager;
class KtDbViewport;
class KtLyLayerFilter;
struct QmLayerEntry;

// The model behind the Layer Properties Manager: the snapshot of the drawing's layers, the
// layer filter tree (root and current filter) and the operations that create, delete and
// make current a layer.
//
// Transaction mode (the default, the modal dialog): BeginEdit starts one transaction of
// the drawing, every record is reached through it and stays open until CommitEdit or
// AbortEdit ends it. Direct mode (the palette): each operation opens what it needs and
// closes it again; the caller holds the document lock and, for edits, its own transaction.
class QmLayerPropManager {
public:
    // Bound to the current document's database (null when there is none).
    QmLayerPropManager();
    explicit QmLayerPropManager(KtDbDatabase* db);
    virtual ~QmLayerPropManager();
    QmLayerPropManager(const QmLayerPropManager&) = delete;
    QmLayerPropManager& operator=(const QmLayerPropManager&) = delete;

    // Chosen once by the owner, before the first Refresh.
    void SetDirectMode(bool direct) { directMode_ = direct; }
    bool IsDirectMode() const { return directMode_; }
    // The "open now" argument of the record accessor: true in direct mode.
    bool OpenNow() const { return directMode_; }

    // The snapshot's ids belong to this database; rebinding needs a Refresh.
    void SetDatabase(KtDbDatabase* db) { db_ = db; }
    KtDbDatabase* GetDatabase() const { return db_; }
    // The transaction manager of transaction mode while its transaction runs; null in
    // direct mode or outside BeginEdit..CommitEdit/AbortEdit.
    KtDbTransactionManager* TransactionManager() const;
    bool InTransaction() const { return transaction_ != nullptr; }

    // Filters, through the host's layer filter manager.
    void LoadFilters();
    void SaveFilters();

    // Rebuilds the snapshot from the layer table.
    void Refresh();
    // Re-reads these layers; the rows that changed, appeared or went.
    QmLayerSnapshotChanges Reread(const std::vector<KtDbObjectId>& ids);

    // Transaction mode. BeginEdit: eNoDatabase without a drawing, eOk when started (or
    // already running); in direct mode it does nothing and answers eOk.
    Morv::ErrorStatus BeginEdit();
    void CommitEdit();
    void AbortEdit();

    // A new layer named from string 1855 ("Layer%d") with the first free counter; the
    // null id on failure.
    KtDbObjectId NewLayer();
    // eRefused for layer 0, the current layer, a layer in use (after EnsureUsageData), an
    // external reference's layer and DEFPOINTS; eNoDatabase without a drawing; else the
    // host status of opening or erasing.
    Morv::ErrorStatus DeleteLayer(KtDbObjectId layer);
    Morv::ErrorStatus SetCurrentLayer(KtDbObjectId layer);
    void EnsureUsageData();
    bool IsUsageReady() const { return usageReady_; }

    // Direct mode: the current viewport opened for read, closed by the caller. Transaction
    // mode: opened once through the transaction for write and kept until the snapshot is
    // released. Null in model space or without a drawing.
    KtDbViewport* GetCurrentViewport();

    KtLyLayerFilter* GetRootFilter() const { return rootFilter_; }
    // The root when no filter is current.
    KtLyLayerFilter* GetCurrentFilter() const;
    // Null is ignored.
    void SetCurrentFilter(KtLyLayerFilter* filter);
    // Depth first from the root, a node before its children; names compare with case.
    KtLyLayerFilter* FindFilter(std::string_view name) const;
    // base + "1", "2", ...: the first that FindFilter does not find.
    std::string UniqueFilterName(std::string_view base) const;

    // The entries the filter accepts (or, inverted, rejects), in list order; none for a
    // null filter.
    std::vector<const QmLayerEntry*> FilterLayers(const KtLyLayerFilter* filter, bool invert) const;
    std::vector<const QmLayerEntry*> FilterLayerList(const std::vector<const QmLayerEntry*>& list,
                                                     const KtLyLayerFilter* filter) const;

    // Appends an entry for the record; false when it has one, may not have one or there
    // is no drawing.
    bool AddEntry(KtDbLayerTableRecord* record);
    // Appends an entry for the layer of this entry unless there is one.
    bool InsertEntry(const QmLayerEntry& entry);
    // eEntryNotFound when the entry is not in the snapshot, eOk when removed.
    Morv::ErrorStatus RemoveEntry(const QmLayerEntry* entry);
    void SetEntryFlag(const KtDbLayerTableRecord* record, bool valid);
    std::vector<const QmLayerEntry*> GetEntries() const { return snapshot_.entries(); }

    const QmLayerSnapshot& Snapshot() const { return snapshot_; }
    QmLayerSnapshot& Snapshot() { return snapshot_; }

private:
    void ReleaseSnapshot(bool keepRows = false);
    void ForgetTransactionObjects();
    void UpdateReadContext(bool allLayersUsed);
    std::unordered_set<KtDbObjectId> FrozenInCurrentViewport();
    Morv::ErrorStatus OpenLayerTable(KtDbLayerTable*& table, bool forWrite);
    void CloseLayerTable(KtDbLayerTable*& table);
    int ReadShowLayerUsage() const;
    std::vector<const QmLayerEntry*> Select(const std::vector<const QmLayerEntry*>& list,
                                            const KtLyLayerFilter* filter, bool invert) const;

    bool directMode_ = false;
    bool usageReady_ = false;
    KtDbDatabase* db_ = nullptr;
    KtDbTransaction* transaction_ = nullptr;
    KtDbTransactionManager* transactionManager_ = nullptr;
    KtDbLayerTable* layerTable_ = nullptr;
    KtDbObjectId layerTableId_;
    KtDbViewport* currentViewport_ = nullptr;
    QmLayerSnapshot snapshot_;
    KtLyLayerFilter* rootFilter_ = nullptr;
    KtLyLayerFilter* currentFilter_ = nullptr;
};
