#include "manager/QmLayerSnapshot.h"

#include "KtDbLayerTableRecord.h"
#include "KtDbLayerValues.h"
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

// Bits of a layer's flag word (group 70).
constexpr std::int64_t kLayerFrozen = 1;
constexpr std::int64_t kLayerFrozenInNewViewports = 2;
constexpr std::int64_t kLayerLocked = 4;
constexpr std::int64_t kLayerDependent = 16;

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

std::size_t QmLayerIdIndex::home(const void* key) const {
    // Ids are addresses, and a drawing's layers mostly lie close together in the order of
    // the table. Addresses within one 4 KB page keep their order in the table (sixteen
    // bytes to a place), so that reading the layers in order touches the table in order;
    // the pages themselves are scattered by Fibonacci hashing, which mixes every bit of
    // the page's number. Tables of no more places than a page scatter single addresses.
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    if (shift_ >= 64 - kPageBits)
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_);
    const std::uint64_t page = ((bits >> 12) * 0x9E3779B97F4A7C15ull) >> (shift_ + kPageBits);
    return static_cast<std::size_t>((page << kPageBits) | ((bits >> 4) & ((1u << kPageBits) - 1)));
}

long QmLayerIdIndex::position(const void* key) const {
    if (!key || slots_.empty())
        return -1;
    for (std::size_t i = home(key);; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i].key == key)
            return static_cast<long>(i);
        if (!slots_[i].key)
            return -1;
    }
}

const std::uint32_t* QmLayerIdIndex::find(KtDbObjectId id) const {
    const long at = position(id.slot());
    return at < 0 ? nullptr : &slots_[static_cast<std::size_t>(at)].row;
}

void QmLayerIdIndex::rehash(std::size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1)
        --shift_;
    for (const Slot& slot : old)
        if (slot.key) {
            std::size_t i = home(slot.key);
            while (slots_[i].key)
                i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
}

void QmLayerIdIndex::reserve(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < 2 * count)
        capacity *= 2;
    if (capacity > slots_.size())
        rehash(capacity);
}

bool QmLayerIdIndex::insert(KtDbObjectId id, std::uint32_t row) {
    const void* key = id.slot();
    if (!key)
        return false;
    if (2 * (size_ + 1) > slots_.size())
        reserve(size_ + 1);
    std::size_t i = home(key);
    while (slots_[i].key) {
        if (slots_[i].key == key)
            return false;
        i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = {key, row};
    ++size_;
    return true;
}

void QmLayerIdIndex::set(KtDbObjectId id, std::uint32_t row) {
    const void* key = id.slot();
    if (!key)
        return;
    if (2 * (size_ + 1) > slots_.size())
        reserve(size_ + 1);
    std::size_t i = home(key);
    while (slots_[i].key && slots_[i].key != key)
        i = (i + 1) & (slots_.size() - 1);
    if (!slots_[i].key)
        ++size_;
    slots_[i] = {key, row};
}

void QmLayerIdIndex::erase(KtDbObjectId id) {
    const long at = position(id.slot());
    if (at < 0)
        return;
    // Later members of the same run move up into the hole, so that no search stops early.
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = static_cast<std::size_t>(at);
    for (std::size_t j = (hole + 1) & mask; slots_[j].key; j = (j + 1) & mask) {
        const std::size_t want = home(slots_[j].key);
        const bool stays = hole <= j ? (hole < want && want <= j) : (hole < want || want <= j);
        if (!stays) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = {};
    --size_;
}

void QmLayerIdIndex::clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    size_ = 0;
}

QmLayerSnapshot::QmLayerSnapshot() = default;
QmLayerSnapshot::~QmLayerSnapshot() = default;

const QmLayerRow* QmLayerSnapshot::find(KtDbObjectId id) const {
    const std::uint32_t* at = index_.find(id);
    return at ? rows_[*at].get() : nullptr;
}

long QmLayerSnapshot::indexOf(KtDbObjectId id) const {
    const std::uint32_t* at = index_.find(id);
    return at ? static_cast<long>(*at) : -1;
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
    // The old rows are filled again rather than freed and made anew.
    if (spare_.empty())
        spare_.swap(rows_);
    rows_.clear();
    index_.clear();
    strings_.clear();
    colorLooks_.clear();
    indexLooks_ = {};
    plotStyleNames_.clear();
    recentLinetypes_ = {};
    recentNamedLooks_ = {};
    rows_.reserve(expected);
    index_.reserve(expected);
}

void QmLayerSnapshot::endBuild() {
    building_ = false;
    spare_.clear();
    if (listener_)
        listener_->reset();
}

void QmLayerSnapshot::clear() {
    beginBuild(0);
    endBuild();
}

void QmLayerSnapshot::readColor(const KtCmColor& color, QmLayerRow& row) {
    row.colorValue_ = color.color();
    if (color.hasColorName() || color.hasBookName()) {
        // Named colours come from a few books: the last ones met answer most rows.
        for (const NamedColorLook& recent : recentNamedLooks_)
            if (recent.bookKey && recent.color == color) {
                row.colorBookKey_ = recent.bookKey;
                row.colorText_ = recent.look.text;
                row.colorPaint_ = recent.look.paint;
                return;
            }
        row.colorBookKey_ = strings_.intern(color.getDictionaryKey());
        row.colorPaint_ = qmColorToPaintValue(color);
        row.colorText_ = strings_.intern(color.colorNameForDisplay());
        std::rotate(recentNamedLooks_.rbegin(), recentNamedLooks_.rbegin() + 1,
                    recentNamedLooks_.rend());
        recentNamedLooks_[0] = {color, row.colorBookKey_, {row.colorText_, row.colorPaint_}};
        return;
    }
    // A colour without names is all in its packed value: its looks are made once. Index
    // colours, most layers' colours, are found by their index without hashing.
    row.colorBookKey_ = strings_.empty();
    ColorLook* look = nullptr;
    if (color.isByACI() && color.colorIndex() >= 0 &&
        color.colorIndex() < static_cast<int>(indexLooks_.size()))
        look = &indexLooks_[static_cast<std::size_t>(color.colorIndex())];
    else
        look = &colorLooks_[row.colorValue_];
    if (!look->text)
        *look = {strings_.intern(color.colorNameForDisplay()), qmColorToPaintValue(color)};
    row.colorText_ = look->text;
    row.colorPaint_ = look->paint;
}

const std::string* QmLayerSnapshot::plotStyleOf(const KtDbLayerTableRecord* record,
                                                KtDbObjectId placeholder) {
    if (placeholder.isNull())
        return strings_.empty();
    auto [it, added] = plotStyleNames_.try_emplace(placeholder);
    if (added)
        it->second = strings_.intern(record->plotStyleName());
    return it->second;
}

const std::string* QmLayerSnapshot::linetypeOf(std::string_view name) {
    // A drawing has few linetypes: the last ones met answer most rows without hashing.
    for (const std::string* recent : recentLinetypes_)
        if (recent && *recent == name)
            return recent;
    const std::string* interned = strings_.intern(name);
    std::rotate(recentLinetypes_.rbegin(), recentLinetypes_.rbegin() + 1, recentLinetypes_.rend());
    recentLinetypes_[0] = interned;
    return interned;
}

bool QmLayerSnapshot::readRow(KtDbLayerTableRecord* record, QmLayerRow& row) {
    // Every value the row shows comes from one pass over the record's groups.
    KtDbLayerValues values;
    if (!ktdbReadLayerValues(record, values))
        return false;
    row.name_.assign(values.name);
    // The entry's rule decides which layers are listed at all.
    if (qmIsConstraintLayerName(row.name_))
        return false;
    row.entry_.objectId = record->objectId();
    row.entry_.valid = 1;
    // Direct mode opens by id each time; transaction mode keeps the transaction's record.
    row.entry_.record = context_.transactionManager ? record : nullptr;

    std::uint16_t flags = 0;
    auto set = [&flags](bool on, std::uint16_t bit) {
        if (on)
            flags |= bit;
    };
    const std::int64_t word = values.flags;
    set(!values.off, QmLayerRow::kOn);
    set(word & kLayerFrozen, QmLayerRow::kFrozen);
    set(word & kLayerLocked, QmLayerRow::kLocked);
    set(values.plottable, QmLayerRow::kPlottable);
    set(word & kLayerFrozenInNewViewports, QmLayerRow::kFrozenInNewViewports);
    set(context_.allLayersUsed || record->isInUse(), QmLayerRow::kInUse);
    set(!context_.frozenInViewport.empty() &&
            context_.frozenInViewport.count(row.entry_.objectId) > 0,
        QmLayerRow::kFrozenInViewport);
    set(word & kLayerDependent, QmLayerRow::kDependent);
    set(row.entry_.objectId == context_.currentLayer, QmLayerRow::kCurrent);
    row.flags_ = flags;

    readColor(values.color, row);
    row.linetype_ = linetypeOf(values.linetypeName);
    row.lineWeight_ = static_cast<std::int16_t>(values.lineWeight);
    row.plotStyle_ = plotStyleOf(record, values.plotStyleNameId);
    row.description_ = strings_.intern(values.description);
    return true;
}

std::unique_ptr<QmLayerRow> QmLayerSnapshot::newRow() {
    if (spare_.empty())
        return std::make_unique<QmLayerRow>();
    std::unique_ptr<QmLayerRow> row = std::move(spare_.back());
    spare_.pop_back();
    return row;
}

const QmLayerRow* QmLayerSnapshot::append(KtDbLayerTableRecord* record) {
    if (!record)
        return nullptr;
    const KtDbObjectId id = record->objectId();
    const std::size_t at = rows_.size();
    // A build tells the listener nothing per row: the index takes the row at once, with one
    // probe that also refuses a second row for the layer.
    if (building_ ? !index_.insert(id, static_cast<std::uint32_t>(at)) : index_.contains(id))
        return nullptr;
    std::unique_ptr<QmLayerRow> row = newRow();
    if (!readRow(record, *row)) {
        spare_.push_back(std::move(row));
        if (building_)
            index_.erase(id);
        return nullptr;
    }
    if (listener_ && !building_)
        listener_->rowsAboutToBeInserted(at, at);
    if (!building_)
        index_.set(id, static_cast<std::uint32_t>(at));
    rows_.push_back(std::move(row));
    if (listener_ && !building_)
        listener_->rowsInserted(at, at);
    return rows_.back().get();
}

const QmLayerRow* QmLayerSnapshot::appendLayer(KtDbObjectId id) {
    // Outside a build the row may be there already: then nothing is opened.
    if (!building_ && index_.contains(id))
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
    const std::uint32_t* at = index_.find(id);
    if (!at)
        return false;
    rows_[*at]->entry_.valid = valid ? 1 : 0;
    return true;
}

void QmLayerSnapshot::forgetRecords() {
    for (auto& row : rows_)
        row->entry_.record = nullptr;
}

void QmLayerSnapshot::reindexFrom(std::size_t first) {
    for (std::size_t i = first; i < rows_.size(); ++i)
        index_.set(rows_[i]->id(), static_cast<std::uint32_t>(i));
}

QmLayerSnapshotChanges QmLayerSnapshot::reread(const std::vector<KtDbObjectId>& ids) {
    QmLayerSnapshotChanges changes;
    // Plot style names may have been renamed since the last read.
    plotStyleNames_.clear();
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
        QmLayerRow& target = *rows_[*index_.find(row->id())];
        target.entry_.record = row->entry_.record;
        if (target.name_ != row->name_)
            changes.renamed.push_back(target.id());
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
        changes.changedRows.push_back(*index_.find(id));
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
            if (index_.contains(id)) {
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
