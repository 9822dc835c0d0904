/*
 * Builds the module's report list on QTableView: whole-row extended selection, no built-in edit
 * triggers, a delegate that paints rows itself, and in-place editing limited to editableColumn_.
 * beginEdit records the edited row in editRow_; the delegate's setModelData passes the typed text
 * to editCommitted instead of writing the model, and editCommitted clears editRow_ and emits
 * cellEdited through the event queue. closeEditor clears editRow_ on Escape, so no commit follows.
 * F2 becomes editRequested for the owner to act on.
 */
#include "CQmListCtrl.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

CQmListCtrl::CQmListCtrl(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Editing only starts through beginEdit; clicks and keys never open an editor on their own.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->hide();
    // Row height is the font's line height plus 6 pixels of padding.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    // The delegate is parented to this list, so Qt deletes it with the list.
    setItemDelegate(new CQmListDelegate(this));
}

bool CQmListCtrl::beginEdit(int row) {
    // Fails with no model, no editable column (-1), or a row outside 0..rowCount-1.
    if (!model() || editableColumn_ < 0 || row < 0 || row >= model()->rowCount())
        return false;
    const QModelIndex cell = model()->index(row, editableColumn_);
    if (!(model()->flags(cell) & Qt::ItemIsEditable))
        return false;
    scrollTo(cell);
    // editRow_ marks the row whose commit editCommitted will accept; if edit() opens no editor it
    // is reset to -1.
    editRow_ = row;
    if (!edit(cell, QAbstractItemView::AllEditTriggers, nullptr)) {
        editRow_ = -1;
        return false;
    }
    return true;
}

void CQmListCtrl::editCommitted(int row, const QString& text) {
    // The editor commits once; leaving the cell after Enter commits nothing more.
    if (row != editRow_)
        return;
    editRow_ = -1;
    const int column = editableColumn_;
    // The lambda captures row, column and text by value, so the queued call emits the values of
    // this commit even if editableColumn_ changes meanwhile.
    QMetaObject::invokeMethod(
        this, [this, row, column, text] { emit cellEdited(row, column, text); },
        Qt::QueuedConnection);
}

void CQmListCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Escape (RevertModelCache) closes without a commit.
    if (hint == QAbstractItemDelegate::RevertModelCache)
        editRow_ = -1;
    QTableView::closeEditor(editor, hint);
}

std::vector<int> CQmListCtrl::selectedRows() const {
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    // One index per fully selected row; the sort gives ascending order rather than the order of
    // selection.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CQmListCtrl::selectRows(const std::vector<int>& rows) {
    if (!model() || !selectionModel())
        return;
    QItemSelection selection;
    const int last = model()->columnCount() - 1;
    // Rows outside the model are skipped; duplicates only reselect the same range.
    for (int row : rows)
        if (row >= 0 && row < model()->rowCount())
            selection.select(model()->index(row, 0), model()->index(row, last));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The current index follows the first listed row, not the lowest; NoUpdate moves it without
    // altering the selection just made. E.g. rows {5, 2} selects 2 and 5 and makes 5 current.
    if (!rows.empty() && rows.front() >= 0 && rows.front() < model()->rowCount()) {
        const QModelIndex first = model()->index(rows.front(), 0);
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        scrollTo(first);
    }
}

void CQmListCtrl::keyPressEvent(QKeyEvent* event) {
    // Only bare F2 is taken; Shift+F2 and every other key go to QTableView.
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        emit editRequested();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---- CQmListDelegate ----------------------------------------------------------------------

CQmListDelegate::CQmListDelegate(CQmListCtrl* list) : QStyledItemDelegate(list), list_(list) {}

void CQmListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // The style is not used: the background is the active highlight colour for selected rows and
    // white otherwise, the text white on selection and black otherwise.
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->save();
    painter->fillRect(option.rect, selected ? palette.color(QPalette::Active, QPalette::Highlight)
                                            : QColor(Qt::white));
    painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
    const QRect text = option.rect.adjusted(4, 0, -4, 0);
    // simplified() turns newlines and tabs into single spaces so the text stays on one line;
    // elidedText cuts it to the cell inset 4 pixels on each side.
    const QString full = index.data(Qt::DisplayRole).toString().simplified();
    painter->setFont(option.font);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      option.fontMetrics.elidedText(full, Qt::ElideRight, text.width()));
    painter->restore();
}

void CQmListDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                   const QModelIndex& index) const {
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        list_->editCommitted(index.row(), line->text());
}
