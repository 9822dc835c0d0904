#include "manager/QmLayerSnapshot.h"

#include "KtDbLayerTableRecord.h"
#include "KtDbTransactionManager.h"
#include "layers/QmColorText.h"

#include <algorithm>
#include <iterator>

const std::string* QmStringPool::intern(std::string_view text) {
    if (text.empty())
        return &empty_;
    auto it = strings_.find(text);
    if (it == strings_.end())
        it = strings_.emplace(text).first;
    return &*it;
}

KtCmColor QmLayerRow::color() const {
    KtCmColor color;
    color.setColor(colorValue_);
    if (colorBookKey_ && !colorBookKey_->empty())
        color.setNamesFromDictionaryKey(*colorBookKey_);
    return color;
}

bool QmLayerRow::sameValues(const QmLayerRow& o) const {
    // Interned texts are equal exactly when their pointers are.
    return name_ == o.name_ && flags_ == o.flags_ && colorValue_ == o.colorValue_ &&
           colorBookKey_ == o.colorBookKey_ && colorPaint_ == o.colorPaint_ &&
           colorText_ == o.colorText_ && linetype_ == o.linetype_ && lineWeight_ == o.lineWeight_ &&
           plotStyle_ == o.plotStyle_ && description_ == o.description_;
}

namespace {

// Opens a layer record for read the way the context says; the record and whether the
// caller must close it.
struct OpenedLayer {
    KtDbLayerTableRecord* record = nullptr;
    bool close = false;
};

OpenedLayer openLayer(const QmLayerReadContext& context, KtDbObjectId id) {
    OpenedLayer opened;
    if (!id.isValid() || id.isErased())
        return opened;
    if (context.transactionManager) {
        context.transactionManager->getObject(opened.record, id, KtDb::kForRead);
        return opened;
    }
    KtDbObject* existing = ktdbStubObject(id);
    if (existing && existing->isReadEnabled()) {
        // Open elsewhere (an edit in progress): read it as it is and leave it open.
        opened.record = KtDbLayerTableRecord::cast(existing);
        return opened;
    }
    opened.close = ktdbOpenObject(opened.record, id, KtDb::kForRead) == Morv::eOk;
    return opened;
}

void closeLayer(OpenedLayer& opened) {
    if (opened.close && opened.record)
        opened.record->close();
    opened = {};
}

// Inclusive runs of consecutive indices, in the order given.
template <class F> void forEachRun(const std::vector<std::size_t>& rows, bool descending, F&& f) {
    std::size_t i = 0;
    while (i < rows.size()) {
        std::size_t j = i;
        while (j + 1 < rows.size() &&
               (descending ? rows[j + 1] + 1 == rows[j] : rows[j + 1] == rows[j] + 1))
            ++j;
        if (descending)
            f(rows[j], rows[i]);
        else
            f(rows[i], rows[j]);
        i = j + 1;
    }
}

} // namespace

QmLayerSnapshot::QmLayerSnapshot() = default;
QmLayerSnapshot::~QmLayerSnapshot() = default;

const QmLayerRow* QmLayerSnapshot::find(KtDbObjectId id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : rows_[it->second].get();
}

long QmLayerSnapshot::indexOf(KtDbObjectId id) const {
    auto it = index_.find(id);
    return it == index_.end() ? -1 : static_cast<long>(it->second);
}

std::vector<const QmLayerEntry*> QmLayerSnapshot::entries() const {
    std::vector<const QmLayerEntry*> list;
    list.reserve(rows_.size());
    for (const auto& row : rows_)
        list.push_back(&row->entry_);
    return list;
}

const QmLayerRow* QmLayerSnapshot::findByName(std::string_view name) const {
    for (const auto& row : rows_)
        if (row->name_ == name)
            return row.get();
    return nullptr;
}

void QmLayerSnapshot::beginBuild(std::size_t expected) {
    if (listener_)
        listener_->aboutToReset();
    building_ = true;
    rows_.clear();
    index_.clear();
    strings_.clear();
    rows_.reserve(expected);
    index_.reserve(expected);
}

void QmLayerSnapshot::endBuild() {
    building_ = false;
    if (listener_)
        listener_->reset();
}

void QmLayerSnapshot::clear() {
    beginBuild(0);
    endBuild();
}

bool QmLayerSnapshot::readRow(KtDbLayerTableRecord* record, QmLayerRow& row) {
    std::string name;
    if (!record || record->getName(name) != Morv::eOk)
        return false;
    // The entry's rule decides which layers are listed at all.
    std::unique_ptr<QmLayerEntry> entry = QmLayerEntry::fromRecord(record);
    if (!entry)
        return false;
    row.entry_ = *entry;
    if (!context_.transactionManager)
        row.entry_.record = nullptr; // direct mode opens by id each time
    row.name_ = std::move(name);

    std::uint16_t flags = 0;
    auto set = [&flags](bool on, std::uint16_t bit) {
        if (on)
            flags |= bit;
    };
    set(!record->isOff(), QmLayerRow::kOn);
    set(record->isFrozen(), QmLayerRow::kFrozen);
    set(record->isLocked(), QmLayerRow::kLocked);
    set(record->isPlottable(), QmLayerRow::kPlottable);
    set(record->VPDFLT(), QmLayerRow::kFrozenInNewViewports);
    set(context_.allLayersUsed || record->isInUse(), QmLayerRow::kInUse);
    set(context_.frozenInViewport.count(row.entry_.objectId) > 0, QmLayerRow::kFrozenInViewport);
    set(record->isDependent(), QmLayerRow::kDependent);
    set(row.entry_.objectId == context_.currentLayer, QmLayerRow::kCurrent);
    row.flags_ = flags;

    const KtCmColor color = record->color();
    row.colorValue_ = color.color();
    row.colorBookKey_ = strings_.intern(color.getDictionaryKey());
    row.colorPaint_ = qmColorToPaintValue(color);
    row.colorText_ = strings_.intern(color.colorNameForDisplay());
    row.linetype_ = strings_.intern(record->linetypeName());
    row.lineWeight_ = static_cast<std::int16_t>(record->lineWeight());
    row.plotStyle_ = strings_.intern(record->plotStyleName());
    row.description_ = strings_.intern(record->description());
    return true;
}

const QmLayerRow* QmLayerSnapshot::append(KtDbLayerTableRecord* record) {
    if (!record || index_.count(record->objectId()))
        return nullptr;
    auto row = std::make_unique<QmLayerRow>();
    if (!readRow(record, *row))
        return nullptr;
    const std::size_t at = rows_.size();
    if (listener_ && !building_)
        listener_->rowsAboutToBeInserted(at, at);
    index_.emplace(row->id(), static_cast<std::uint32_t>(at));
    rows_.push_back(std::move(row));
    if (listener_ && !building_)
        listener_->rowsInserted(at, at);
    return rows_.back().get();
}

const QmLayerRow* QmLayerSnapshot::appendLayer(KtDbObjectId id) {
    if (index_.count(id))
        return nullptr;
    OpenedLayer opened = openLayer(context_, id);
    const QmLayerRow* row =
        opened.record && !opened.record->isErased() ? append(opened.record) : nullptr;
    closeLayer(opened);
    return row;
}

bool QmLayerSnapshot::remove(KtDbObjectId id) {
    const long at = indexOf(id);
    if (at < 0)
        return false;
    const auto i = static_cast<std::size_t>(at);
    if (listener_)
        listener_->rowsAboutToBeRemoved(i, i);
    index_.erase(id);
    rows_.erase(rows_.begin() + at);
    reindexFrom(i);
    if (listener_)
        listener_->rowsRemoved(i, i);
    return true;
}

bool QmLayerSnapshot::setValid(KtDbObjectId id, bool valid) {
    auto it = index_.find(id);
    if (it == index_.end())
        return false;
    rows_[it->second]->entry_.valid = valid ? 1 : 0;
    return true;
}

void QmLayerSnapshot::forgetRecords() {
    for (auto& row : rows_)
        row->entry_.record = nullptr;
}

void QmLayerSnapshot::reindexFrom(std::size_t first) {
    for (std::size_t i = first; i < rows_.size(); ++i)
        index_[rows_[i]->id()] = static_cast<std::uint32_t>(i);
}

QmLayerSnapshotChanges QmLayerSnapshot::reread(const std::vector<KtDbObjectId>& ids) {
    QmLayerSnapshotChanges changes;
    std::vector<std::unique_ptr<QmLayerRow>> updated;
    std::vector<std::unique_ptr<QmLayerRow>> appearing;
    std::unordered_set<KtDbObjectId> seen;

    for (KtDbObjectId id : ids) {
        if (!seen.insert(id).second)
            continue;
        OpenedLayer opened = openLayer(context_, id);
        auto row = std::make_unique<QmLayerRow>();
        const bool readable =
            opened.record && !opened.record->isErased() &&
            (context_.layerTableId.isNull() || opened.record->ownerId() == context_.layerTableId) &&
            readRow(opened.record, *row);
        closeLayer(opened);
        const long at = indexOf(id);
        if (!readable) {
            if (at >= 0)
                changes.goneRows.push_back(static_cast<std::size_t>(at));
        } else if (at < 0) {
            row->entry_.valid = 1;
            appearing.push_back(std::move(row));
        } else if (!rows_[static_cast<std::size_t>(at)]->sameValues(*row)) {
            updated.push_back(std::move(row));
        }
    }

    // Rows that went, highest first, so that the indices of the others hold meanwhile.
    std::sort(changes.goneRows.begin(), changes.goneRows.end(), std::greater<>());
    for (std::size_t i : changes.goneRows)
        changes.gone.push_back(rows_[i]->id());
    forEachRun(changes.goneRows, true, [this](std::size_t first, std::size_t last) {
        if (listener_)
            listener_->rowsAboutToBeRemoved(first, last);
        for (std::size_t i = first; i <= last; ++i)
            index_.erase(rows_[i]->id());
        rows_.erase(rows_.begin() + static_cast<long>(first),
                    rows_.begin() + static_cast<long>(last) + 1);
        reindexFrom(first);
        if (listener_)
            listener_->rowsRemoved(first, last);
    });
    // Rows changed in place keep their row objects (pointers to entries stay valid); the
    // indices are looked up again, since removals above may have moved them.
    for (auto& row : updated) {
        QmLayerRow& target = *rows_[index_.at(row->id())];
        target.entry_.record = row->entry_.record;
        target.name_ = std::move(row->name_);
        target.colorText_ = row->colorText_;
        target.colorBookKey_ = row->colorBookKey_;
        target.linetype_ = row->linetype_;
        target.plotStyle_ = row->plotStyle_;
        target.description_ = row->description_;
        target.colorValue_ = row->colorValue_;
        target.colorPaint_ = row->colorPaint_;
        target.lineWeight_ = row->lineWeight_;
        target.flags_ = row->flags_;
        changes.changed.push_back(target.id());
    }

    if (!appearing.empty())
        insertAppearing(appearing, changes);

    for (KtDbObjectId id : changes.changed)
        changes.changedRows.push_back(index_.at(id));
    std::sort(changes.changedRows.begin(), changes.changedRows.end());
    changes.changed.clear();
    for (std::size_t i : changes.changedRows)
        changes.changed.push_back(rows_[i]->id());
    if (listener_)
        forEachRun(changes.changedRows, false, [this](std::size_t first, std::size_t last) {
            listener_->rowsChanged(first, last);
        });
    return changes;
}

void QmLayerSnapshot::insertAppearing(std::vector<std::unique_ptr<QmLayerRow>>& appearing,
                                      QmLayerSnapshotChanges& changes) {
    std::unordered_map<KtDbObjectId, std::size_t> wanted;
    for (std::size_t i = 0; i < appearing.size(); ++i)
        wanted.emplace(appearing[i]->id(), i);

    // Each new row goes where its layer stands in the table: after as many rows as there
    // are listed layers before it. Only ids are walked; no record is opened.
    std::vector<std::pair<std::size_t, std::size_t>> placed; // final index, appearing index
    KtDbSymbolTable* table = nullptr;
    bool close = ktdbOpenObject(table, context_.layerTableId, KtDb::kForRead) == Morv::eOk;
    if (!close)
        table = KtDbSymbolTable::cast(ktdbStubObject(context_.layerTableId));
    if (table) {
        std::size_t listedBefore = 0;
        for (KtDbSymbolTableIterator it(table, true, true); !it.done(); it.step()) {
            const KtDbObjectId id = it.getRecordId();
            if (index_.count(id)) {
                ++listedBefore;
                continue;
            }
            auto found = wanted.find(id);
            if (found == wanted.end())
                continue;
            placed.emplace_back(listedBefore + placed.size(), found->second);
            wanted.erase(found);
        }
        if (close)
            table->close();
    }
    // Layers the walk did not reach go to the end, in the order they were asked for.
    for (std::size_t i = 0; i < appearing.size(); ++i)
        if (wanted.count(appearing[i]->id()))
            placed.emplace_back(rows_.size() + placed.size(), i);

    std::vector<std::size_t> finalRows;
    for (const auto& p : placed)
        finalRows.push_back(p.first);
    std::size_t next = 0;
    forEachRun(finalRows, false, [&](std::size_t first, std::size_t last) {
        if (listener_)
            listener_->rowsAboutToBeInserted(first, last);
        std::vector<std::unique_ptr<QmLayerRow>> run;
        for (std::size_t i = first; i <= last; ++i)
            run.push_back(std::move(appearing[placed[next++].second]));
        rows_.insert(rows_.begin() + static_cast<long>(first), std::make_move_iterator(run.begin()),
                     std::make_move_iterator(run.end()));
        reindexFrom(first);
        if (listener_)
            listener_->rowsInserted(first, last);
    });
    changes.appearedRows = finalRows;
    for (std::size_t i : finalRows)
        changes.appeared.push_back(rows_[i]->id());
}
