/*
 * A table model over a row snapshot that it reaches through snapshotRowCount, cellData, cellFlags,
 * rowKey, rowOfKey and sortSnapshot, plus a delegate that lets single columns paint their own
 * cells. Each column holds a header and an alignment, and the alignment is used whenever cellData
 * gives none. Sorting keeps persistent indexes, and with them selections, on the same rows: it
 * records each row's key before the snapshot is reordered and looks the key up again afterwards.
 * The apply helpers wrap a snapshot change in the matching begin and end notifications, and a
 * reset sorts again by the last column whose sort succeeded.
 */
#include "KtUiSnapshotModel.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

KtUiSnapshotModel::KtUiSnapshotModel(QObject* parent) : QAbstractTableModel(parent) {}

// A new column list can change the column count, so the whole model is reset and views drop every
// index they hold.
void KtUiSnapshotModel::setColumns(std::vector<Column> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

// The table is flat, so a valid parent never has rows or columns.
int KtUiSnapshotModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : snapshotRowCount();
}

int KtUiSnapshotModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// The row is checked against the current snapshotRowCount, so an index left over after the
// snapshot shrank reads as empty. The model check stops an index from another model being read
// here.
bool KtUiSnapshotModel::validCell(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.row() < snapshotRowCount() &&
           index.column() < columnCount();
}

QVariant KtUiSnapshotModel::data(const QModelIndex& index, int role) const {
    if (!validCell(index))
        return {};
    // The cell's own alignment wins over the column's. The flags go out as an int because views
    // read this role as an int.
    if (role == Qt::TextAlignmentRole) {
        QVariant own = cellData(index.row(), index.column(), role);
        return own.isValid() ? own
                             : QVariant::fromValue(columns_[index.column()].alignment.toInt());
    }
    return cellData(index.row(), index.column(), role);
}

QVariant KtUiSnapshotModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal headers carry data; a vertical header gets an empty value for every role.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return columns_[section].header;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columns_[section].alignment.toInt());
    return {};
}

Qt::ItemFlags KtUiSnapshotModel::flags(const QModelIndex& index) const {
    return validCell(index) ? cellFlags(index.row(), index.column()) : Qt::NoItemFlags;
}

// By default a cell can be selected but not edited.
Qt::ItemFlags KtUiSnapshotModel::cellFlags(int, int) const {
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void KtUiSnapshotModel::sort(int column, Qt::SortOrder order) {
    // An out-of-range column, for example -1, is ignored and the remembered sort stays as it was.
    if (column < 0 || column >= columnCount())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the announcement: the selection model turns its ranges into persistent
    // indexes when it hears it.
    const QModelIndexList before = persistentIndexList();
    // keys[i] belongs to before[i], so the two lists must stay in the same order.
    std::vector<std::uint64_t> keys;
    keys.reserve(before.size());
    for (const QModelIndex& i : before)
        keys.push_back(rowKey(i.row()));
    // Only a successful sort is remembered and moves the indexes. The layoutChanged signal below
    // still follows in every case, so the announced change is always closed.
    if (sortSnapshot(column, order)) {
        sortColumn_ = column;
        sortOrder_ = order;
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            // Example: a persistent index on row 3 whose key is 42 moves to row 0 if key 42 sorts
            // first. A key that is no longer found gives an invalid index, which drops that
            // persistent index.
            int row = rowOfKey(keys[static_cast<std::size_t>(i)]);
            after.push_back(row < 0 ? QModelIndex() : index(row, before[i].column()));
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Merges the given rows into runs of adjacent rows and sends one dataChanged per run. Example with
// count 8 and rows {5,3,4,4,9,-1}: sort and unique give {-1,3,4,5,9}. lower_bound skips -1, one
// signal covers rows 3 to 5, and 9 ends the loop because it is at or past count.
void KtUiSnapshotModel::rowsChanged(std::vector<int> rows) {
    const int count = snapshotRowCount();
    const int lastColumn = columnCount() - 1;
    // With no columns there is no valid index to signal with.
    if (lastColumn < 0)
        return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    auto it = std::lower_bound(rows.begin(), rows.end(), 0);
    while (it != rows.end() && *it < count) {
        int first = *it;
        int last = first;
        while (++it != rows.end() && *it == last + 1 && *it < count)
            last = *it;
        emit dataChanged(index(first, 0), index(last, lastColumn));
    }
}

// With a count of zero or less the change still runs, but without notifications, because a begin
// call needs first <= last.
void KtUiSnapshotModel::applyInsert(int first, int count, const std::function<void()>& change) {
    if (count <= 0) {
        change();
        return;
    }
    beginInsertRows({}, first, first + count - 1);
    change();
    endInsertRows();
}

void KtUiSnapshotModel::applyRemove(int first, int count, const std::function<void()>& change) {
    if (count <= 0) {
        change();
        return;
    }
    beginRemoveRows({}, first, first + count - 1);
    change();
    endRemoveRows();
}

void KtUiSnapshotModel::applyReset(const std::function<void()>& change) {
    beginResetModel();
    change();
    // The new snapshot is put back in the order the header shows. The result of sortSnapshot is
    // not checked here.
    if (sortColumn_ >= 0)
        sortSnapshot(sortColumn_, sortOrder_);
    endResetModel();
}

// ---- KtUiCellDelegate -------------------------------------------------------------------

KtUiCellDelegate::KtUiCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// An empty painter removes that column's override, and the column falls back to standard painting.
void KtUiCellDelegate::setColumnPainter(int column, Painter painter) {
    if (painter)
        painters_[column] = std::move(painter);
    else
        painters_.erase(column);
}

void KtUiCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // Columns without a painter are drawn entirely by the base delegate.
    auto it = painters_.find(index.column());
    if (it == painters_.end()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The style draws the item without its text and icon: background, selection, focus.
    QStyleOptionViewItem item = option;
    // initStyleOption fills in the model's text and icon, so both are cleared afterwards. The
    // feature flags are cleared too, because a style may check the flags rather than the fields.
    initStyleOption(&item, index);
    item.text.clear();
    item.icon = QIcon();
    item.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    const QWidget* widget = item.widget;
    // The view's own style is used when there is one, so the frame matches the widget's style
    // rather than the global one.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    // The painter state is saved and restored so that a column painter's pen, clip or transform
    // cannot leak into the next cell.
    painter->save();
    it->second(painter, item, index);
    painter->restore();
}
