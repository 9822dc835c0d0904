/*
 * Gives the layer manager its access to a drawing's layer table in one of two modes. In direct
 * mode each object is opened and closed where it is used. In transaction mode the session runs
 * inside one transaction, begun by BeginEdit and ended by CommitEdit or AbortEdit, or aborted by
 * the destructor. A snapshot of layer rows is built by Refresh and kept current by NewLayer,
 * DeleteLayer, Reread and the entry methods. The rows are read through a context that holds the
 * transaction manager, the current layer and the set frozen in the current viewport. The filter
 * tree is loaded from the filter manager and written back on commit. usageReady_ is cleared
 * whenever a layer change may alter usage.
 */
#include "manager/QmLayerPropManager.h"

#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbTransactionManager.h"
#include "KtEdSysVar.h"
#include "KtLyLayerFilterManager.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "layers/QmAutoLayerRecordPtr.h"
#include "layers/QmLayerEntry.h"

#include <cctype>
#include <functional>
#include <string>
#include <unordered_set>

namespace {

// Equal bytes match at once; other bytes match only when their uppercase forms agree, so only
// ASCII letters fold.
bool equalsNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (ca != cb && std::toupper(ca) != std::toupper(cb))
            return false;
    }
    return true;
}

// The name format of new layers puts the counter where its one "%d" stands. The text is
// taken as text, never as a printf format: whatever else it holds is kept as it is.
std::string formatLayerName(const std::string& format, int counter) {
    // For example, "Layer%d" with counter 3 gives "Layer3", and "New%dX" gives "New3X". Only the
    // first "%d" is replaced.
    const std::string number = std::to_string(counter);
    const std::size_t at = format.find("%d");
    if (at == std::string::npos)
        return format + number;
    return format.substr(0, at) + number + format.substr(at + 2);
}

// The format of string 1855, or the same text when the resource library has none.
std::string newLayerNameFormat() {
    std::string format = LoadModuleString(QmRes::kNewLayerName);
    return format.empty() ? std::string("Layer%d") : format;
}

} // namespace

QmLayerPropManager::QmLayerPropManager() : QmLayerPropManager(qmCurrentDatabase()) {}

QmLayerPropManager::QmLayerPropManager(KtDbDatabase* db) : db_(db) {}

QmLayerPropManager::~QmLayerPropManager() {
    // A modal session that was neither confirmed nor cancelled leaves the drawing as it
    // was, as a cancel does.
    if (transaction_ && transactionManager_ &&
        transactionManager_->topTransaction() == transaction_)
        transactionManager_->abortTransaction();
    transaction_ = nullptr;
    // transaction_ is already cleared, so in direct mode this closes only what direct mode opened.
    ReleaseSnapshot();
}

KtDbTransactionManager* QmLayerPropManager::TransactionManager() const {
    // A null result makes readers open records directly, both in direct mode and before BeginEdit.
    return !directMode_ && transaction_ ? transactionManager_ : nullptr;
}

// ---- Transaction mode -------------------------------------------------------------------

Morv::ErrorStatus QmLayerPropManager::BeginEdit() {
    // A second BeginEdit while a transaction runs succeeds without nesting another, and direct
    // mode never starts one.
    if (directMode_ || transaction_)
        return Morv::eOk;
    if (!db_)
        return Morv::eNoDatabase;
    transactionManager_ = db_->transactionManager();
    if (!transactionManager_)
        return Morv::eNoDatabase;
    transaction_ = transactionManager_->startTransaction();
    // When the start fails, transactionManager_ stays set but transaction_ is null, so transaction
    // mode still refuses reads.
    return transaction_ ? Morv::eOk : Morv::eNotInTransaction;
}

void QmLayerPropManager::CommitEdit() {
    // SaveFilters runs before endTransaction, so the filter tree is written inside the transaction
    // and committed with it.
    if (transaction_ && transactionManager_->topTransaction() == transaction_) {
        SaveFilters();
        transactionManager_->endTransaction();
        transaction_ = nullptr;
        // The transaction closed every record the entries carried.
        ForgetTransactionObjects();
    }
}

void QmLayerPropManager::AbortEdit() {
    if (transaction_ && transactionManager_->topTransaction() == transaction_) {
        transactionManager_->abortTransaction();
        transaction_ = nullptr;
        ForgetTransactionObjects();
    }
    // The filters are reloaded in transaction mode even when no transaction was open.
    if (!directMode_)
        LoadFilters(); // the tree's changes went with the transaction
}

void QmLayerPropManager::ForgetTransactionObjects() {
    // The ended transaction has already closed these objects; dropping the pointers keeps later
    // calls from using them.
    snapshot_.forgetRecords();
    snapshot_.context().transactionManager = nullptr;
    layerTable_ = nullptr;
    currentViewport_ = nullptr;
}

// ---- Snapshot ---------------------------------------------------------------------------

void QmLayerPropManager::ReleaseSnapshot(bool keepRows) {
    // A refresh builds over the old rows, which its build replaces in one step.
    if (!keepRows && !snapshot_.empty())
        snapshot_.clear();
    // Only direct mode opened these objects itself, so only direct mode closes them here.
    if (directMode_) {
        if (layerTable_)
            layerTable_->close();
        if (currentViewport_)
            currentViewport_->close();
    }
    // In transaction mode both belong to the transaction, which closes them.
    layerTable_ = nullptr;
    currentViewport_ = nullptr;
}

int QmLayerPropManager::ReadShowLayerUsage() const {
    int value = 0;
    // A failed read counts as 0, which callers treat as usage not shown.
    return ktedGetVarInt("SHOWLAYERUSAGE", value) == kRtNorm ? value : 0;
}

Morv::ErrorStatus QmLayerPropManager::OpenLayerTable(KtDbLayerTable*& table, bool forWrite) {
    table = nullptr;
    if (!db_)
        return Morv::eNoDatabase;
    const KtDb::OpenMode mode = forWrite ? KtDb::kForWrite : KtDb::kForRead;
    if (!directMode_) {
        // In transaction mode the table is reachable only after BeginEdit.
        if (!transaction_)
            return Morv::eNotInTransaction;
        return transactionManager_->getObject(table, db_->layerTableId(), mode);
    }
    return ktdbOpenObject(table, db_->layerTableId(), mode);
}

void QmLayerPropManager::CloseLayerTable(KtDbLayerTable*& table) {
    // In transaction mode the pointer is only dropped; the transaction closes the table.
    if (table && directMode_)
        table->close();
    table = nullptr;
}

void QmLayerPropManager::UpdateReadContext(bool allLayersUsed) {
    QmLayerReadContext& context = snapshot_.context();
    context.layerTableId = layerTableId_;
    context.transactionManager = TransactionManager();
    // When usage is not shown, every layer is marked used, and the rows are told so.
    context.allLayersUsed = allLayersUsed;
    context.currentLayer = db_ ? db_->clayer() : KtDbObjectId();
    context.frozenInViewport = FrozenInCurrentViewport();
}

std::unordered_set<KtDbObjectId> QmLayerPropManager::FrozenInCurrentViewport() {
    // Reading the list needs no hold on the viewport: unless the session already holds it,
    // it is opened for read and closed again, so that it stays free for others.
    std::vector<KtDbObjectId> frozen;
    const KtDbObjectId id = ktedGetCurViewportObjectId();
    // A viewport that belongs to another database gives an empty set, as does having no viewport
    // at all.
    if (!db_ || id.isNull() || id.database() != db_)
        return {};
    // Transaction mode may already hold the viewport for write through GetCurrentViewport; it is
    // read from there.
    if (currentViewport_ && currentViewport_->objectId() == id) {
        currentViewport_->getFrozenLayerList(frozen);
    } else {
        KtDbViewport* viewport = nullptr;
        if (ktdbOpenObject(viewport, id, KtDb::kForRead) == Morv::eOk) {
            viewport->getFrozenLayerList(frozen);
            viewport->close();
        } else if (auto* open = KtDbViewport::cast(ktdbStubObject(id));
                   open && open->isReadEnabled()) {
            open->getFrozenLayerList(frozen); // open for write elsewhere: read it as it is
        }
    }
    return {frozen.begin(), frozen.end()};
}

void QmLayerPropManager::Refresh() {
    // In transaction mode nothing is built before BeginEdit.
    if (!db_ || (!directMode_ && !transaction_))
        return;
    ReleaseSnapshot(true);
    // The table is read and closed again in both modes: holding it open for the whole
    // session would keep everyone else from writing it (its extension dictionary holds the
    // layer states and filters). The records come through the session's transaction.
    KtDbLayerTable* table = nullptr;
    // close records whether the table was opened here, so only that case closes it at the end.
    bool close = ktdbOpenObject(table, db_->layerTableId(), KtDb::kForRead) == Morv::eOk;
    // Once the session wrote the table (a new layer), it is the transaction's to hand out.
    if (!close && (directMode_ || OpenLayerTable(table, false) != Morv::eOk))
        return;
    layerTableId_ = table->objectId();

    // Only SHOWLAYERUSAGE 1 generates usage; every other value marks all layers used.
    const bool showUsage = ReadShowLayerUsage() == 1;
    if (showUsage)
        table->generateUsageData();
    else
        ktlySetAllLayersUsed(table);
    UpdateReadContext(!showUsage);

    std::vector<KtDbObjectId> ids;
    KtDbSymbolTableIterator* it = nullptr;
    if (table->newIterator(it, true, true) == Morv::eOk && it) {
        // owned deletes the iterator when the loop ends.
        std::unique_ptr<KtDbSymbolTableIterator> owned(it);
        for (; !it->done(); it->step())
            ids.push_back(it->getRecordId());
    }
    // The ids are collected first and the rows built after, so the iterator is gone before any row
    // is read.
    snapshot_.beginBuild(ids.size());
    for (KtDbObjectId id : ids)
        snapshot_.appendLayer(id);
    snapshot_.endBuild();

    if (close)
        table->close();
}

QmLayerSnapshotChanges QmLayerPropManager::Reread(const std::vector<KtDbObjectId>& ids) {
    if (!db_)
        return {};
    // The current layer and the freeze in the current viewport are values of the rows too:
    // the layers whose state there moved are read again with the others.
    std::vector<KtDbObjectId> wanted = ids;
    QmLayerReadContext& context = snapshot_.context();
    const KtDbObjectId current = db_->clayer();
    if (current != context.currentLayer) {
        wanted.push_back(context.currentLayer);
        wanted.push_back(current);
        // The context takes the new values before reread, so the rows read again see them.
        context.currentLayer = current;
    }
    std::unordered_set<KtDbObjectId> frozen = FrozenInCurrentViewport();
    for (KtDbObjectId id : frozen)
        if (!context.frozenInViewport.count(id))
            wanted.push_back(id);
    for (KtDbObjectId id : context.frozenInViewport)
        if (!frozen.count(id))
            wanted.push_back(id);
    context.frozenInViewport = std::move(frozen);
    return snapshot_.reread(wanted);
}

// ---- Layers -----------------------------------------------------------------------------

KtDbObjectId QmLayerPropManager::NewLayer() {
    KtDbLayerTable* table = nullptr;
    // A table that fails to open for write is still handed to CloseLayerTable, which handles a
    // null pointer.
    if (!db_ || OpenLayerTable(table, true) != Morv::eOk || !table->isWriteEnabled()) {
        CloseLayerTable(table);
        return {};
    }
    // The views point into the snapshot's row names; they are used only before append changes the
    // rows.
    std::unordered_set<std::string_view> listed;
    listed.reserve(snapshot_.size());
    for (std::size_t i = 0; i < snapshot_.size(); ++i)
        listed.insert(snapshot_.row(i).name());
    const std::string format = newLayerNameFormat();
    std::string name;
    // The first counter from 1 whose name is neither listed nor in the table is taken; the listed
    // rows may hold names the table no longer has.
    for (int counter = 1; counter > 0; ++counter) {
        name = formatLayerName(format, counter);
        if (!listed.count(name) && !table->has(name))
            break;
    }

    // Until the table accepts the record, the unique_ptr still owns it and deletes it on failure.
    auto layer = std::make_unique<KtDbLayerTableRecord>();
    KtDbObjectId id;
    if (layer->setName(name) != Morv::eOk || table->add(id, layer.get()) != Morv::eOk) {
        CloseLayerTable(table);
        return {};
    }
    KtDbLayerTableRecord* record = layer.release(); // the drawing owns it now
    // A drawing that shows no usage shows the new layer as used too.
    if (ReadShowLayerUsage() != 1)
        ktlySetAllLayersUsed(table);
    // The transaction is told of the new object so that it closes it, or drops it on abort.
    if (!directMode_)
        transactionManager_->addNewlyCreatedDBRObject(record);

    snapshot_.append(record);
    // A new layer changes usage, so the next EnsureUsageData generates it again.
    usageReady_ = false;
    // Direct mode closes the record after the snapshot has read it.
    if (directMode_)
        record->close();
    CloseLayerTable(table);
    return id;
}

Morv::ErrorStatus QmLayerPropManager::DeleteLayer(KtDbObjectId layerId) {
    if (!db_)
        return Morv::eNoDatabase;
    // Layer zero and the current layer are refused before anything is opened.
    if (layerId == db_->layerZero() || layerId == db_->clayer())
        return Morv::eRefused;
    KtDbLayerTableRecord* record = nullptr;
    Morv::ErrorStatus es = Morv::eNotInTransaction;
    if (directMode_)
        es = ktdbOpenObject(record, layerId, KtDb::kForWrite);
    else if (transaction_)
        es = transactionManager_->getObject(record, layerId, KtDb::kForWrite);
    if (es != Morv::eOk)
        return es;

    const std::string name = record->name();
    // Layers in use, names containing '|' and DEFPOINTS in any case are refused; the record is
    // still closed below.
    if (record->isInUse() || name.find('|') != std::string::npos ||
        equalsNoCaseAscii(name, "DEFPOINTS"))
        es = Morv::eRefused;
    else
        es = record->erase();
    if (directMode_)
        record->close();
    // The row leaves the snapshot only when the erase succeeded.
    if (es == Morv::eOk)
        snapshot_.remove(layerId);
    return es;
}

Morv::ErrorStatus QmLayerPropManager::SetCurrentLayer(KtDbObjectId layerId) {
    if (!db_)
        return Morv::eNoDatabase;
    const Morv::ErrorStatus es = db_->setClayer(layerId);
    if (es == Morv::eOk)
        usageReady_ = false;
    return es;
}

void QmLayerPropManager::EnsureUsageData() {
    // Direct mode generates usage on every call; transaction mode does so at most once until a
    // change clears the flag.
    if (!db_ || (!directMode_ && usageReady_))
        return;
    // In transaction mode, any SHOWLAYERUSAGE other than 0 counts as done, without opening the
    // table.
    if (!directMode_ && ReadShowLayerUsage() != 0) {
        usageReady_ = true; // the refresh generated them
        return;
    }
    KtDbLayerTable* table = nullptr;
    // Direct mode opens the table for write to generate usage; transaction mode opens it for read.
    if (OpenLayerTable(table, directMode_) != Morv::eOk)
        return;
    table->generateUsageData();
    CloseLayerTable(table);
    usageReady_ = true;
}

KtDbViewport* QmLayerPropManager::GetCurrentViewport() {
    const KtDbObjectId id = ktedGetCurViewportObjectId();
    if (!db_ || id.isNull() || id.database() != db_)
        return nullptr;
    KtDbViewport* viewport = nullptr;
    if (directMode_) {
        // The viewport is opened for read and not kept, so it is not closed by ReleaseSnapshot.
        ktdbOpenObject(viewport, id, KtDb::kForRead);
        return viewport;
    }
    if (currentViewport_ && currentViewport_->objectId() == id)
        return currentViewport_;
    // Transaction mode opens the viewport for write and keeps it, and FrozenInCurrentViewport
    // reads from it afterwards.
    if (!transaction_ || transactionManager_->getObject(viewport, id, KtDb::kForWrite) != Morv::eOk)
        return nullptr;
    currentViewport_ = viewport;
    return viewport;
}

// ---- Filters ----------------------------------------------------------------------------

void QmLayerPropManager::LoadFilters() {
    // Both pointers are cleared first, so any failure below leaves no filters.
    rootFilter_ = nullptr;
    currentFilter_ = nullptr;
    KtLyLayerFilterManager* filters = db_ ? ktlyGetLayerFilterManager(db_) : nullptr;
    if (!filters)
        return;
    if (filters->reload() != Morv::eOk)
        return;
    KtLyLayerFilter* root = nullptr;
    KtLyLayerFilter* current = nullptr;
    if (filters->getFilters(root, current) != Morv::eOk)
        return;
    rootFilter_ = root;
    // When there is no current filter, the root stands in for it.
    currentFilter_ = current ? current : root;
}

void QmLayerPropManager::SaveFilters() {
    KtLyLayerFilterManager* filters = db_ ? ktlyGetLayerFilterManager(db_) : nullptr;
    // Without a loaded root, nothing is written, so an empty tree never replaces the stored one.
    if (filters && rootFilter_)
        filters->setFilters(rootFilter_, currentFilter_);
}

KtLyLayerFilter* QmLayerPropManager::GetCurrentFilter() const {
    return currentFilter_ ? currentFilter_ : rootFilter_;
}

void QmLayerPropManager::SetCurrentFilter(KtLyLayerFilter* filter) {
    // A null filter leaves the current one unchanged.
    if (filter)
        currentFilter_ = filter;
}

KtLyLayerFilter* QmLayerPropManager::FindFilter(std::string_view name) const {
    // The search goes depth first, a node before its children, and returns the first node whose
    // name matches exactly.
    std::function<KtLyLayerFilter*(KtLyLayerFilter*)> search =
        [&](KtLyLayerFilter* node) -> KtLyLayerFilter* {
        if (!node)
            return nullptr;
        if (node->name() == name)
            return node;
        for (KtLyLayerFilter* child : node->getNestedFilters())
            if (KtLyLayerFilter* found = search(child))
                return found;
        return nullptr;
    };
    return search(rootFilter_);
}

std::string QmLayerPropManager::UniqueFilterName(std::string_view base) const {
    // For example, base "Filter" tries "Filter1", then "Filter2", and so on until a name no filter
    // in the tree holds.
    for (int counter = 1;; ++counter) {
        std::string name = std::string(base) + std::to_string(counter);
        if (!FindFilter(name))
            return name;
    }
}

std::vector<const QmLayerEntry*>
QmLayerPropManager::FilterLayerList(const std::vector<const QmLayerEntry*>& list,
                                    const KtLyLayerFilter* filter) const {
    return Select(list, filter, false);
}

std::vector<const QmLayerEntry*> QmLayerPropManager::FilterLayers(const KtLyLayerFilter* filter,
                                                                  bool invert) const {
    return Select(snapshot_.entries(), filter, invert);
}

std::vector<const QmLayerEntry*>
QmLayerPropManager::Select(const std::vector<const QmLayerEntry*>& list,
                           const KtLyLayerFilter* filter, bool invert) const {
    std::vector<const QmLayerEntry*> kept;
    // Without a filter the result is empty, not the whole list.
    if (!filter)
        return kept;
    KtDbTransactionManager* tm = TransactionManager();
    for (const QmLayerEntry* entry : list) {
        // Each entry's record is opened for the test. An entry that fails to open is left out,
        // whether or not invert is set.
        QmAutoLayerRecordPtr layer(tm, entry, OpenNow());
        if (layer.status() == Morv::eOk && filter->filter(layer.record()) != invert)
            kept.push_back(entry);
    }
    return kept;
}

// ---- Entries ----------------------------------------------------------------------------

bool QmLayerPropManager::AddEntry(KtDbLayerTableRecord* record) {
    return db_ && record && snapshot_.append(record) != nullptr;
}

bool QmLayerPropManager::InsertEntry(const QmLayerEntry& entry) {
    // An entry whose layer is already a row is refused, so rows stay unique.
    if (!db_ || snapshot_.contains(entry.objectId))
        return false;
    return snapshot_.appendLayer(entry.objectId) != nullptr;
}

Morv::ErrorStatus QmLayerPropManager::RemoveEntry(const QmLayerEntry* entry) {
    if (!entry || !snapshot_.contains(entry->objectId))
        return Morv::eEntryNotFound;
    // eEntryNotFound means the entry is not a row; eRemoveFailed means the snapshot could not
    // remove it.
    return snapshot_.remove(entry->objectId) ? Morv::eOk : Morv::eRemoveFailed;
}

void QmLayerPropManager::SetEntryFlag(const KtDbLayerTableRecord* record, bool valid) {
    // Rows are found by the record's object id; a null record is ignored.
    if (record)
        snapshot_.setValid(record->objectId(), valid);
}
