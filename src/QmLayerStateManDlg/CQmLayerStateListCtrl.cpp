/*
 * Shows the Layer State Manager's listed states as table rows. The model keeps no rows of its own:
 * each count, cell, flag and sort call reads or reorders the manager's listed states. A row is
 * keyed by the address of its state object, so a key keeps finding its state after the manager
 * reorders the rows. The control builds the model over the same manager, sizes the columns to
 * their titles and turns header clicks into sorts.
 */
#include "CQmLayerStateListCtrl.h"

#include "CQmLayerStateManDlg.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "pickers/QmDialogParts.h"

#include <QHeaderView>

#include <algorithm>
#include <cstdint>

QmLayerStateListModel::QmLayerStateListModel(CQmLayerStateManDlg& manager, QObject* parent)
    : KtUiSnapshotModel(parent), manager_(manager) {
    setColumns({{qmModuleText(QmRes::kStateColName)},
                {qmModuleText(QmRes::kStateColSpace)},
                {qmModuleText(QmRes::kStateColMatches)},
                {qmModuleText(QmRes::kStateColDescription)}});
}

void QmLayerStateListModel::reload() {
    // The rows live in the manager, so the reset changes nothing itself; it only makes attached
    // views read every row again.
    applyReset([] {});
}

int QmLayerStateListModel::snapshotRowCount() const {
    return static_cast<int>(manager_.listedStates().size());
}

QVariant QmLayerStateListModel::cellData(int row, int column, int role) const {
    // Any other role gets an empty value, so a cell's tooltip is the same text as its display.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return {};
    const CQmLayerState& state = *manager_.listedStates().at(static_cast<std::size_t>(row)).state;
    return QString::fromStdString(manager_.cellText(state, column));
}

Qt::ItemFlags QmLayerStateListModel::cellFlags(int row, int column) const {
    Qt::ItemFlags flags = KtUiSnapshotModel::cellFlags(row, column);
    const CQmLayerState& state = *manager_.listedStates().at(static_cast<std::size_t>(row)).state;
    // States of external references are shown, never renamed.
    if (column == QmStateColumn::kName && state.spaceKind() != QmSpaceKind::kXref)
        flags |= Qt::ItemIsEditable;
    return flags;
}

std::uint64_t QmLayerStateListModel::rowKey(int row) const {
    // The key is the state object's address, which stays the same however the manager reorders the
    // rows, for as long as that state exists.
    return reinterpret_cast<std::uintptr_t>(
        manager_.listedStates().at(static_cast<std::size_t>(row)).state.get());
}

int QmLayerStateListModel::rowOfKey(std::uint64_t key) const {
    // This is a linear search over the listed states; it returns -1 when no listed state has that
    // address any more.
    int row = 0;
    for (const auto& entry : manager_.listedStates()) {
        if (reinterpret_cast<std::uintptr_t>(entry->state.get()) == key)
            return row;
        ++row;
    }
    return -1;
}

bool QmLayerStateListModel::sortSnapshot(int column, Qt::SortOrder order) {
    // An out-of-range column sorts nothing and reports false.
    if (column < 0 || column >= QmStateColumn::kCount)
        return false;
    manager_.sortRows(column, order == Qt::AscendingOrder);
    return true;
}

// ---- CQmLayerStateListCtrl ------------------------------------------------------------------

CQmLayerStateListCtrl::CQmLayerStateListCtrl(CQmLayerStateManDlg& manager, QWidget* parent)
    : CQmListCtrl(parent), manager_(manager), model_(manager) {
    setObjectName(QString::number(QmRes::kStateList));
    setModel(&model_);
    setEditableColumn(QmStateColumn::kName);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    // The widths of the columns, widened where a translated title would be cut.
    const int widths[QmStateColumn::kCount] = {150, 100, 70, 200};
    int total = 0;
    for (int c = 0; c < QmStateColumn::kCount; ++c) {
        const QString title = model_.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // The width is the larger of the preset width and the title's width plus 16 pixels. For
        // example, a title 180 pixels wide in the third column gives max(70, 196) = 196.
        const int width = std::max(widths[c], header->fontMetrics().horizontalAdvance(title) + 16);
        setColumnWidth(c, width);
        total += width;
    }
    // The minimum width is all the columns' widths plus the frame on both sides and 4 pixels, so
    // no column starts out clipped.
    setMinimumWidth(total + 2 * frameWidth() + 4);
    connect(header, &QHeaderView::sectionClicked, this, &CQmLayerStateListCtrl::headerClicked);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit rowSelectionChanged(); });
}

void CQmLayerStateListCtrl::headerClicked(int column) {
    // The manager records the column and picks the direction. The model's sort reaches
    // sortSnapshot, which has the manager reorder its rows.
    const bool ascending = manager_.nextSortAscending(column);
    const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    model_.sort(column, order);
    // The indicator stays hidden until the first header click, because the rows are not sorted by
    // any column before then.
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, order);
}
