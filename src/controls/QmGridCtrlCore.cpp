/*
 * Holds the grid's cells, focused cell, selection and type-ahead text, and turns clicks and keys
 * into a QmGridAction that the widget carries out. Every change to the rows goes through setRows,
 * appendRow or putCell, which tell the observer before and after, so a model can stay in step.
 * beginEdit is the one place that maps a cell's kind to an action; leftPress and key reach it
 * after moving the focus. Values from an editor reach cells through setCell, which fans them out
 * via rowsForValue to the matching selected rows.
 */
#include "controls/QmGridCtrlCore.h"

#include "KtDbNames.h"

#include <algorithm>

namespace {

// A single empty cell (image -1) returned by reference for out-of-range reads, so the reference
// outlives the call.
const QmGridCell kNoCell;

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is 0xC3 0xA9, and 0xA9 &
// 0xC0 is 0x80, so it counts once.
std::size_t characterCount(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

QmGridCtrlCore::QmGridCtrlCore(int columnCount) : columns_(std::max(0, columnCount)) {}

void QmGridCtrlCore::setColumnCount(int columns) {
    // Same number of rows but all empty; setRows pads them to the new width, clears the selection
    // and signals a reset.
    std::vector<QmGridRow> rows(rows_.size());
    columns_ = std::max(0, columns);
    setRows(std::move(rows));
}

const QmGridCell& QmGridCtrlCore::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columns_)
        return kNoCell;
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void QmGridCtrlCore::setRows(std::vector<QmGridRow> rows) {
    if (observer_)
        observer_->gridAboutToReset();
    for (QmGridRow& row : rows)
        row.resize(static_cast<std::size_t>(columns_));
    rows_ = std::move(rows);
    // Row indexes may no longer mean the same rows, so the selection is dropped; the focused row
    // is kept but clamped, e.g. focus on row 7 with 3 new rows becomes row 2.
    selected_.clear();
    if (rows_.empty())
        focusedRow_ = -1;
    else
        focusedRow_ = std::clamp(focusedRow_, 0, rowCount() - 1);
    if (observer_)
        observer_->gridReset();
}

void QmGridCtrlCore::appendRow(QmGridRow row) {
    row.resize(static_cast<std::size_t>(columns_));
    // The new row's index is the count before the push, as the observer needs it before the row
    // exists.
    if (observer_)
        observer_->gridAboutToAppendRow(rowCount());
    rows_.push_back(std::move(row));
    if (observer_)
        observer_->gridRowAppended();
}

void QmGridCtrlCore::putCell(int row, int column, QmGridCell cell) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columns_)
        return;
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::move(cell);
    // Out-of-range writes were ignored above, so only a real change notifies.
    rowChanged(row);
}

void QmGridCtrlCore::rowChanged(int row) {
    if (observer_)
        observer_->gridRowChanged(row);
}

void QmGridCtrlCore::setFocusedCell(int row, int column) {
    // With no columns the column stays 0; with no rows the row is -1.
    focusedColumn_ = columns_ > 0 ? std::clamp(column, 0, columns_ - 1) : 0;
    focusedRow_ = rows_.empty() ? -1 : std::clamp(row, 0, rowCount() - 1);
}

void QmGridCtrlCore::setSelectedRows(std::vector<int> rows) {
    // Sorted and without duplicates because isSelected uses binary_search: {3,1,3} becomes {1,3}.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    selected_ = std::move(rows);
}

bool QmGridCtrlCore::isSelected(int row) const {
    return std::binary_search(selected_.begin(), selected_.end(), row);
}

int QmGridCtrlCore::cellKind(int, int) const {
    return kQmGridNotEditable;
}

QmGridComboEntries QmGridCtrlCore::comboEntries(int, int) const {
    return {};
}

void QmGridCtrlCore::toggle(int row, int) {
    rowChanged(row);
}

bool QmGridCtrlCore::setCell(int row, int column, bool cancelled, const std::string& text,
                             int image) {
    // A cancelled edit writes nothing but still lets the editor close.
    if (cancelled)
        return true;
    for (int target : rowsForValue(row, column))
        putCell(target, column, QmGridCell{text, image});
    return true;
}

int QmGridCtrlCore::kind(int row, int column) const {
    const int k = cellKind(row, column);
    // For example a derived kind of 9, or -1, reads as kQmGridNotEditable.
    return k < 0 || k > kQmGridEditWithButton ? kQmGridNotEditable : k;
}

std::vector<int> QmGridCtrlCore::rowsForValue(int row, int column) const {
    // Selected {1,4,6}, row 4 of kind 2 and row 6 of kind 3 in that column: the value goes to rows
    // 1 and 4 only if row 1 is also kind 2.
    if (selected_.size() < 2 || !isSelected(row))
        return {row};
    const int rowKind = kind(row, column);
    std::vector<int> out;
    for (int r : selected_)
        if (r >= 0 && r < rowCount() && kind(r, column) == rowKind)
            out.push_back(r);
    return out;
}

QmGridAction QmGridCtrlCore::beginEdit(int row, int column, std::optional<int> clickX,
                                       int cellWidth) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columns_)
        return QmGridAction::kNone;
    switch (kind(row, column)) {
    case kQmGridButton:
        return QmGridAction::kButtonPressed;
    case kQmGridEditBox:
        return QmGridAction::kOpenEditBox;
    case kQmGridComboList:
        return QmGridAction::kOpenCombo;
    case kQmGridComboEditable:
        return QmGridAction::kOpenComboEdit;
    case kQmGridToggle:
    case kQmGridToggleOther:
        for (int r : rowsForValue(row, column))
            toggle(r, column);
        return QmGridAction::kToggled;
    case kQmGridEditWithButton:
        // With kQmGridButtonWidth 14 and a 100-pixel cell, clickX 86 or more hits the button and
        // 85 opens the edit box; a key-started edit has no clickX and always opens the edit box.
        if (clickX && *clickX >= cellWidth - kQmGridButtonWidth)
            return QmGridAction::kButtonPressed;
        return QmGridAction::kOpenEditBox;
    default:
        return QmGridAction::kNone;
    }
}

QmGridAction QmGridCtrlCore::leftPress(int row, int column, bool ctrlOrShift, int clickX,
                                       int cellWidth) {
    setFocusedCell(row, column);
    if (ctrlOrShift)
        return QmGridAction::kSelectOnly;
    return beginEdit(row, column, clickX, cellWidth);
}

void QmGridCtrlCore::rightPress(int row, int column) {
    setFocusedCell(row, column);
}

QmGridAction QmGridCtrlCore::key(QmGridKey key, bool ctrl, int visibleRows, int cellWidth) {
    if (rows_.empty())
        return QmGridAction::kNone;
    // focusedRow_ can still be -1 after rows were appended to an empty grid; that is read as row
    // 0.
    const int row = std::max(focusedRow_, 0);
    // A page moves one row less than is visible, at least one: 10 visible rows move 9;
    // setFocusedCell clamps at the ends.
    const int page = std::max(visibleRows - 1, 1);
    auto moveTo = [this](int r, int c) {
        setFocusedCell(r, c);
        return QmGridAction::kMoved;
    };
    switch (key) {
    case QmGridKey::kSpace:
        // While a search is under way a space is part of the typed text, not an edit.
        if (typeToEdit_ && !typeAhead_.empty())
            return typeAhead(" ");
        return beginEdit(row, focusedColumn_, std::nullopt, cellWidth);
    case QmGridKey::kF2:
        return beginEdit(row, focusedColumn_, std::nullopt, cellWidth);
    case QmGridKey::kPageUp:
        return moveTo(row - page, focusedColumn_);
    case QmGridKey::kPageDown:
        return moveTo(row + page, focusedColumn_);
    case QmGridKey::kEnd:
        return ctrl ? moveTo(rowCount() - 1, focusedColumn_) : moveTo(row, columns_ - 1);
    case QmGridKey::kHome:
        return ctrl ? moveTo(0, focusedColumn_) : moveTo(row, 0);
    case QmGridKey::kLeft:
        return moveTo(row, focusedColumn_ - 1);
    case QmGridKey::kRight:
        return moveTo(row, focusedColumn_ + 1);
    case QmGridKey::kUp:
        return moveTo(row - 1, focusedColumn_);
    case QmGridKey::kDown:
        return moveTo(row + 1, focusedColumn_);
    }
    return QmGridAction::kNone;
}

QmGridAction QmGridCtrlCore::character(const std::string& utf8, int) {
    if (!typeToEdit_ || utf8.empty())
        return QmGridAction::kNone;
    return typeAhead(utf8);
}

bool QmGridCtrlCore::startsWithNoCase(const std::string& text, const std::string& folded) const {
    const std::string cellFolded = ktdbFoldCase(text);
    return cellFolded.compare(0, folded.size(), folded) == 0;
}

QmGridAction QmGridCtrlCore::typeAhead(const std::string& utf8) {
    // The limit counts characters, not bytes; once full, the text is left as it is.
    if (characterCount(typeAhead_) >= kQmGridTypeAheadLimit)
        return QmGridAction::kBeep;
    typeAhead_ += utf8;
    if (rows_.empty())
        return QmGridAction::kTypeAhead;
    const std::string folded = ktdbFoldCase(typeAhead_);
    // The search starts at the focused row itself, so typing more letters stays on a row that
    // still matches; with row 5 of 8 focused, rows 5 to 7 are tried, then 0 to 4.
    const int start = std::max(focusedRow_, 0);
    auto search = [&](int from, int to) {
        for (int r = from; r < to; ++r)
            if (startsWithNoCase(cell(r, focusedColumn_).text, folded))
                return r;
        return -1;
    };
    int found = search(start, rowCount());
    if (found < 0)
        found = search(0, start);
    if (found >= 0)
        focusedRow_ = found;
    return QmGridAction::kTypeAhead;
}
