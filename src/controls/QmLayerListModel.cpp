/*
 * Presents a sorted, filtered view of layer snapshot rows as a Qt table model. rows_ holds
 * pointers into the snapshot's rows, ids_ holds their layer ids in the same order, and index_ is a
 * lazily rebuilt map from id to row. Every change of order or membership goes through applyReset,
 * applyInsert or applyRemove, clears indexValid_ and invalidates sortOrder_'s cached orders.
 * setColumnSpecs and setSnapshot empty the rows, fill repopulates them from entries of the current
 * snapshot, and applyChanges afterwards moves only the rows a re-read touched.
 */
#include "controls/QmLayerListModel.h"

#include "layers/QmPropertyText.h"
#include "manager/QmLayerSnapshot.h"

#include <QMimeData>

#include <algorithm>
#include <cstdint>

using namespace QmLayerColumn;

namespace {

QString fromUtf8(std::string_view s) {
    // Snapshot strings are UTF-8 string_views without a terminator, so the size is passed
    // explicitly.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

// The shown rows as the sort reads them.
class QmLayerListModel::SortSource : public QmLayerSortSource {
public:
    // Only a reference to the vector is kept, so swapping pointers in that vector changes what the
    // sort sees. placeRows relies on this.
    explicit SortSource(const std::vector<const QmLayerRow*>& rows) : rows_(rows) {}
    std::size_t rowCount() const override { return rows_.size(); }
    std::string_view name(std::size_t r) const override { return rows_[r]->name(); }
    bool state(std::size_t r, int column) const override {
        const QmLayerRow& row = *rows_[r];
        switch (column) {
        case kStatus:
            return row.isInUse();
        case kOn:
            return row.isOn();
        case kFreeze:
            return row.isFrozen();
        case kLock:
            return row.isLocked();
        case kPlot:
            return row.isPlottable();
        case kNewVpFreeze:
            return row.isFrozenInNewViewports();
        default:
            // Every other column, including whichever of 11 and 12 is in use, sorts by the
            // current-viewport freeze. The description column's text order is left to sortOrder_,
            // which is given that column's id.
            return row.isFrozenInCurrentViewport();
        }
    }
    std::uint32_t paintColor(std::size_t r) const override { return rows_[r]->colorPaintValue(); }
    std::string_view linetype(std::size_t r) const override { return rows_[r]->linetypeName(); }
    int lineweight(std::size_t r) const override { return rows_[r]->lineWeight(); }
    std::string_view plotStyle(std::size_t r) const override { return rows_[r]->plotStyleName(); }
    std::string_view description(std::size_t r) const override { return rows_[r]->description(); }

private:
    const std::vector<const QmLayerRow*>& rows_;
};

QmLayerListModel::QmLayerListModel(QObject* parent) : KtUiSnapshotModel(parent) {}
QmLayerListModel::~QmLayerListModel() = default;

void QmLayerListModel::setColumnSpecs(const std::vector<ColumnSpec>& specs,
                                      const QString& descriptionTitle) {
    std::vector<Column> columns;
    // columns_ is reset first, so descriptionColumn returns to 12 unless a column 11 or 12 in the
    // new specs carries the description title. When both do, the later one in the specs wins.
    columns_ = {};
    for (const ColumnSpec& column : specs) {
        columns_.ids.push_back(column.id);
        if ((column.id == kExtra11 || column.id == kExtra12) && column.title == descriptionTitle)
            columns_.descriptionColumn = column.id;
        columns.push_back({column.title, Qt::AlignLeft | Qt::AlignVCenter});
    }
    specs_ = specs;
    sortOrder_.setDescriptionColumn(columns_.descriptionColumn);
    // New columns make the old rows' layout meaningless, so the rows are dropped and need a new
    // fill.
    applyReset([this] {
        rows_.clear();
        ids_.clear();
        indexValid_ = false;
        sortOrder_.invalidate();
    });
    setColumns(std::move(columns));
}

int QmLayerListModel::columnId(int section) const {
    return section >= 0 && section < static_cast<int>(columns_.ids.size())
               ? columns_.ids[static_cast<std::size_t>(section)]
               : -1;
}

int QmLayerListModel::sectionOf(int id) const {
    auto it = std::find(columns_.ids.begin(), columns_.ids.end(), id);
    return it == columns_.ids.end() ? -1 : static_cast<int>(it - columns_.ids.begin());
}

void QmLayerListModel::setSnapshot(const QmLayerSnapshot* snapshot) {
    // The rows point into the old snapshot, so they are cleared in the same reset that swaps the
    // snapshot.
    applyReset([&] {
        snapshot_ = snapshot;
        rows_.clear();
        ids_.clear();
        indexValid_ = false;
        sortOrder_.invalidate();
    });
}

void QmLayerListModel::setCurrentLayer(KtDbObjectId id) {
    if (id == currentLayer_)
        return;
    // The row of the old current layer is looked up before the id changes, so both the old and the
    // new rows repaint their Status icon.
    const int before = rowOfLayer(currentLayer_);
    currentLayer_ = id;
    rowsChanged({before, rowOfLayer(id)});
}

void QmLayerListModel::setPlotStylesGrey(bool grey) {
    if (grey == plotStylesGrey_)
        return;
    plotStylesGrey_ = grey;
    const int section = sectionOf(kPlotStyle);
    // The whole plot style column is reported changed, so every row re-reads kGreyText. Nothing is
    // emitted when that column isn't shown or the list is empty.
    if (section >= 0 && !rows_.empty())
        emit dataChanged(index(0, section), index(static_cast<int>(rows_.size()) - 1, section));
}

void QmLayerListModel::fill(const std::vector<const QmLayerEntry*>& entries) {
    applyReset([&] {
        rows_.clear();
        ids_.clear();
        indexValid_ = false;
        sortOrder_.invalidate();
        // Without a snapshot the reset still empties the list, and no entries are taken.
        if (!snapshot_)
            return;
        rows_.reserve(entries.size());
        ids_.reserve(entries.size());
        // Entries mostly come in the snapshot's order: the next row is tried before the
        // index is asked.
        std::size_t next = 0;
        for (const QmLayerEntry* e : entries) {
            const QmLayerRow* row = nullptr;
            // The fast path compares entry addresses with the snapshot row at next. A miss falls
            // back to indexOf and moves next to the hit, so a run of ordered entries after a gap
            // is fast again. Null entries and entries the snapshot lacks are skipped.
            if (e && next < snapshot_->size() && &snapshot_->row(next).entry() == e)
                row = &snapshot_->row(next++);
            else if (const long at = e ? snapshot_->indexOf(e->objectId) : -1; at >= 0) {
                next = static_cast<std::size_t>(at);
                row = &snapshot_->row(next++);
            }
            if (!row)
                continue;
            rows_.push_back(row);
            ids_.push_back(row->id());
        }
    });
}

void QmLayerListModel::reindex() const {
    // index_ and indexValid_ change in this const method, so they are mutable caches. Nothing is
    // rebuilt until a lookup needs it after a change.
    if (indexValid_)
        return;
    index_.clear();
    index_.reserve(ids_.size());
    for (std::size_t i = 0; i < ids_.size(); ++i)
        index_.emplace(ids_[i], static_cast<int>(i));
    indexValid_ = true;
}

int QmLayerListModel::rowOfLayer(KtDbObjectId id) const {
    // A null id is never looked for, so a model with no current layer answers -1 at once.
    if (id.isNull())
        return -1;
    // After a sort one look-up (the current layer's row) is cheaper as a walk over the ids
    // than as a new index; many look-ups (a re-read, a sort that keeps a selection) build it.
    if (!indexValid_) {
        auto it = std::find(ids_.begin(), ids_.end(), id);
        return it == ids_.end() ? -1 : static_cast<int>(it - ids_.begin());
    }
    auto it = index_.find(id);
    return it == index_.end() ? -1 : it->second;
}

const QmLayerRow* QmLayerListModel::rowAt(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(row)]
                                                            : nullptr;
}

const QmLayerEntry* QmLayerListModel::entryAt(int row) const {
    const QmLayerRow* r = rowAt(row);
    return r ? &r->entry() : nullptr;
}

std::vector<std::string_view> QmLayerListModel::names() const {
    std::vector<std::string_view> out;
    out.reserve(rows_.size());
    for (const QmLayerRow* r : rows_)
        out.push_back(r->name());
    return out;
}

void QmLayerListModel::appendRows(const std::vector<const QmLayerRow*>& rows) {
    if (rows.empty())
        return;
    // New rows go after the last one; sortOrder_ is invalidated because its cached orders no
    // longer cover every row.
    const int first = static_cast<int>(rows_.size());
    applyInsert(first, static_cast<int>(rows.size()), [&] {
        for (const QmLayerRow* row : rows) {
            rows_.push_back(row);
            ids_.push_back(row->id());
        }
        indexValid_ = false;
        sortOrder_.invalidate();
    });
}

void QmLayerListModel::placeRows(const std::vector<const QmLayerRow*>& rows) {
    const int id = columnId(sortColumn());
    // Before the first sort rows go to the end; many rows at once are appended and the
    // whole list sorted again, which costs less than placing each one.
    constexpr std::size_t kPlacedOneByOne = 64;
    // With no sort column, or more than 64 new rows, the rows are appended. A sorted list is then
    // re-sorted once.
    if (id < 0 || rows.size() > kPlacedOneByOne) {
        appendRows(rows);
        if (id >= 0 && !rows.empty())
            sort(sortColumn(), sortOrder());
        return;
    }
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    // Slot 0 holds the existing row being compared and slot 1 the new row, so compareRows(source,
    // 0, 1, id) compares them through the same source.
    std::vector<const QmLayerRow*> pair(2, nullptr);
    const SortSource source(pair);
    for (const QmLayerRow* row : rows) {
        pair[1] = row;
        // After every row that sorts before it or alike, as a sort would have put it.
        const auto after =
            std::partition_point(rows_.begin(), rows_.end(), [&](const QmLayerRow* r) {
                pair[0] = r;
                const int c = sortOrder_.compareRows(source, 0, 1, id);
                return ascending ? c <= 0 : c >= 0;
            });
        const int at = static_cast<int>(after - rows_.begin());
        applyInsert(at, 1, [&] {
            rows_.insert(rows_.begin() + at, row);
            ids_.insert(ids_.begin() + at, row->id());
            indexValid_ = false;
            sortOrder_.invalidate();
        });
    }
}

void QmLayerListModel::removeLayers(std::vector<int> rows) {
    // Runs of neighbouring rows, the last run first, so that the rows before it keep their
    // places while the signals go out.
    std::sort(rows.begin(), rows.end());
    // Duplicate row numbers would otherwise remove one row twice. Example: {5,2,3,3,7,6} becomes
    // {2,3,5,6,7}; rows 5 to 7 are removed first as one run, then rows 2 to 3.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    while (!rows.empty()) {
        const int last = rows.back();
        int first = last;
        rows.pop_back();
        while (!rows.empty() && rows.back() == first - 1) {
            first = rows.back();
            rows.pop_back();
        }
        applyRemove(first, last - first + 1, [&] {
            rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
            ids_.erase(ids_.begin() + first, ids_.begin() + last + 1);
            indexValid_ = false;
            sortOrder_.invalidate();
        });
    }
}

void QmLayerListModel::applyChanges(const QmLayerSnapshotChanges& changes,
                                    const std::function<bool(const QmLayerRow&)>& accepts) {
    if (!snapshot_ || changes.empty())
        return;
    // A null accepts takes every row. A given one lets the list's filter decide which changed or
    // new layers show.
    auto accepted = [&](const QmLayerRow& row) { return !accepts || accepts(row); };
    // The index is built once up front because every changed layer below looks up its row.
    reindex();
    // A renamed layer may stand elsewhere in the name orders.
    if (!changes.renamed.empty())
        sortOrder_.invalidate();
    // Rows whose layer went are gone from the snapshot already: they are found by id only.
    std::vector<int> gone;
    for (KtDbObjectId id : changes.gone)
        if (int r = rowOfLayer(id); r >= 0)
            gone.push_back(r);

    std::vector<KtDbObjectId> repaint;
    std::vector<const QmLayerRow*> add;
    for (KtDbObjectId id : changes.changed) {
        // A changed layer falls into one of four cases: it left the snapshot, so its shown row
        // goes; it is newly accepted, so it is added; it is no longer accepted, so its row goes;
        // or it stays, so its row is repainted.
        const QmLayerRow* row = snapshot_->find(id);
        const int r = rowOfLayer(id);
        if (!row) {
            if (r >= 0)
                gone.push_back(r);
        } else if (r < 0) {
            if (accepted(*row))
                add.push_back(row);
        } else if (!accepted(*row)) {
            gone.push_back(r);
        } else {
            const auto at = static_cast<std::size_t>(r);
            // The pointer is taken afresh from the snapshot, so the row shows the re-read layer's
            // data.
            rows_[at] = row;
            repaint.push_back(id);
        }
    }
    for (KtDbObjectId id : changes.appeared)
        if (const QmLayerRow* row = snapshot_->find(id);
            row && rowOfLayer(id) < 0 && accepted(*row))
            add.push_back(row);

    // The rows of layers that went go first: until then they point into rows the snapshot
    // has already dropped.
    removeLayers(std::move(gone));
    // The removals shift the rows after them and clear the index, so the rows to repaint are found
    // again by id only after they are done.
    reindex();
    std::vector<int> rows;
    rows.reserve(repaint.size());
    for (KtDbObjectId id : repaint)
        rows.push_back(rowOfLayer(id));
    rowsChanged(std::move(rows));
    // New rows are placed last, so their insert positions are measured against the list with the
    // gone rows already removed.
    placeRows(add);
}

QString QmLayerListModel::cellText(const QmLayerRow& row, int id) const {
    switch (id) {
    case kName:
        return fromUtf8(row.name());
    case kColor:
        return fromUtf8(row.colorText());
    case kLineType:
        return fromUtf8(qmLinetypeDisplayName(row.linetypeName()));
    case kLineWeight:
        return fromUtf8(qmLineweightCellText(row.lineWeight(), defaultLineweight_));
    case kPlotStyle:
        return fromUtf8(qmPlotStyleDisplayName(row.plotStyleName()));
    case kExtra11:
    case kExtra12:
        // The current-viewport freeze column has no text and shows only its image.
        return id == columns_.descriptionColumn ? fromUtf8(row.description()) : QString();
    default:
        return {};
    }
}

QVariant QmLayerListModel::cellData(int r, int column, int role) const {
    const QmLayerRow* row = rowAt(r);
    const int id = columnId(column);
    if (!row || id < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole: {
        QString text = cellText(*row, id);
        // Empty text gives no display or tooltip value, so empty cells show no empty tooltip. The
        // edit role still returns an empty string, so an editor opens on a blank cell.
        return text.isEmpty() && role != Qt::EditRole ? QVariant() : QVariant(text);
    }
    case QmLayerListRole::kImage: {
        const int image = qmLayerCellImage(*row, id, columns_, row->id() == currentLayer_);
        return image < 0 ? QVariant() : QVariant(image);
    }
    case QmLayerListRole::kPaintColor:
        return id == kColor ? QVariant(row->colorPaintValue()) : QVariant();
    case QmLayerListRole::kLineweight:
        return id == kLineWeight ? QVariant(row->lineWeight()) : QVariant();
    case QmLayerListRole::kColumnId:
        return id;
    case QmLayerListRole::kGreyText:
        return id == kPlotStyle && plotStylesGrey_;
    default:
        return {};
    }
}

Qt::ItemFlags QmLayerListModel::cellFlags(int row, int column) const {
    // Every valid cell can start a drag; only the Name and description cells can be edited in
    // place.
    Qt::ItemFlags f = KtUiSnapshotModel::cellFlags(row, column) | Qt::ItemIsDragEnabled;
    const int id = columnId(column);
    if (id == kName || id == columns_.descriptionColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

std::uint64_t QmLayerListModel::rowKey(int row) const {
    return row >= 0 && row < static_cast<int>(ids_.size())
               ? reinterpret_cast<std::uintptr_t>(ids_[static_cast<std::size_t>(row)].slot())
               : 0;
}

int QmLayerListModel::rowOfKey(std::uint64_t key) const {
    // The key is turned back into a slot address and then an id; reindex first makes the lookup
    // use the map, since a caller can restore many keys in turn.
    reindex();
    return rowOfLayer(KtDbObjectId(reinterpret_cast<KtDbSlot*>(static_cast<std::uintptr_t>(key))));
}

bool QmLayerListModel::sortSnapshot(int column, Qt::SortOrder order) {
    const int id = columnId(column);
    // An unknown column leaves the order untouched and returns false.
    if (id < 0)
        return false;
    const std::vector<std::uint32_t> sorted =
        sortOrder_.sorted(SortSource(rows_), id, order == Qt::AscendingOrder);
    std::vector<const QmLayerRow*> rows(rows_.size());
    std::vector<KtDbObjectId> ids(ids_.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        rows[i] = rows_[sorted[i]];
        ids[i] = ids_[sorted[i]];
    }
    rows_ = std::move(rows);
    ids_ = std::move(ids);
    // sortOrder_ is told the permutation that was applied. The index becomes stale because every
    // id may have moved.
    sortOrder_.reordered(sorted);
    indexValid_ = false;
    return true;
}

QStringList QmLayerListModel::mimeTypes() const {
    return {QString::fromLatin1(kQmLayerListMimeType)};
}

QMimeData* QmLayerListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    // The payload is a single zero byte; only the list's own MIME type marks the drag, and the
    // rows dragged are not carried in it.
    data->setData(QString::fromLatin1(kQmLayerListMimeType), QByteArray(1, '\0'));
    return data;
}
