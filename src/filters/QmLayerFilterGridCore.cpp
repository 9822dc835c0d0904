/*
 * Drives the filter definition grid on top of QmGridCtrlCore: it decides each column's cell kind
 * and image choices, and keeps a QmFilterExpression in step with the rows. Typed edits arrive
 * through setCell and picker results through changeCell, and both end in afterChange. afterChange
 * fixes the colour or lineweight marker image, turns a filled input row into a real row, and calls
 * the change handler. Duplicate and delete first write the shown rows into the expression's maps,
 * change the maps, and then rebuild every row from them.
 */
#include "filters/QmLayerFilterGridCore.h"

#include "QmResourceIds.h"

QmLayerFilterGridCore::QmLayerFilterGridCore(QmFilterExpressionSettings settings,
                                             bool namedPlotStyles)
    : QmGridCtrlCore(0), expression_(std::move(settings)), namedPlotStyles_(namedPlotStyles) {
    // The column count comes from the expression's settings before any row is set, so gridRows
    // builds rows that match it: one per map, plus the input row.
    setColumnCount(expression_.columnCount());
    setRows(expression_.gridRows());
}

std::vector<int> QmLayerFilterGridCore::choiceImages(int column) {
    // Entry 0 (-1, no image) lets a state cell go back to matching any value; entries 1 and 2 are
    // the TRUE and FALSE images in the order the expression's keys expect.
    switch (column) {
    case kQmFilterColStatus:
        return {-1, QmRes::kImgInUse, QmRes::kImgNotInUse};
    case kQmFilterColOn:
        return {-1, QmRes::kImgOn, QmRes::kImgOff};
    case kQmFilterColFreeze:
        return {-1, QmRes::kImgFrozen, QmRes::kImgThawed};
    case kQmFilterColLock:
        return {-1, QmRes::kImgLocked, QmRes::kImgUnlocked};
    case kQmFilterColPlot:
        return {-1, QmRes::kImgPlottable, QmRes::kImgNotPlottable};
    case kQmFilterColNewVpFreeze:
    case kQmFilterColVpFreeze:
        return {-1, QmRes::kImgVpFrozen, QmRes::kImgVpThawed};
    default:
        return {};
    }
}

// The row is ignored, so the input row offers the same editors as defined rows. A column at or
// past columnCount() is not editable.
int QmLayerFilterGridCore::cellKind(int, int column) const {
    if (column < 0 || column >= columnCount())
        return kQmGridNotEditable;
    switch (column) {
    case kQmFilterColName:
        return kQmGridEditBox;
    case kQmFilterColColor:
    case kQmFilterColLinetype:
    case kQmFilterColLineweight:
        return kQmGridEditWithButton;
    case kQmFilterColPlotStyle:
        // A colour-dependent drawing has no plot style names, so its plot style cells cannot be
        // edited and buttonPressed opens no picker for them.
        return namedPlotStyles_ ? kQmGridEditWithButton : kQmGridNotEditable;
    default:
        return kQmGridComboList;
    }
}

QmGridComboEntries QmLayerFilterGridCore::comboEntries(int, int column) const {
    QmGridComboEntries entries;
    entries.images = choiceImages(column);
    // The texts run parallel to the images and are all empty, so the combo shows only images. A
    // column without two states gets two empty lists.
    entries.texts.assign(entries.images.size(), std::string());
    return entries;
}

void QmLayerFilterGridCore::readExpression(std::string_view text) {
    expression_.read(text);
    setRows(expression_.gridRows());
}

std::string QmLayerFilterGridCore::writeExpression() {
    return expression_.write(rows());
}

bool QmLayerFilterGridCore::duplicateRow(int row) {
    // rowCount() - 1 is the input row, which has no map behind it; this check also rejects an
    // empty grid.
    if (row < 0 || row >= rowCount() - 1)
        return false;
    // The maps follow the rows as they are shown now, edits included.
    writeExpression();
    if (!expression_.duplicateRow(static_cast<std::size_t>(row)))
        return false;
    // The rows are rebuilt from the maps, so the copy appears just before the input row.
    setRows(expression_.gridRows());
    return true;
}

bool QmLayerFilterGridCore::deleteRow(int row) {
    if (row < 0 || row >= rowCount() - 1)
        return false;
    // Syncing first keeps unwritten cell edits, and it makes the row index match the map index
    // that deleteRow removes.
    writeExpression();
    if (!expression_.deleteRow(static_cast<std::size_t>(row)))
        return false;
    setRows(expression_.gridRows());
    // Only a delete calls the handler here, because it changes which layers the filter matches.
    if (changed_)
        changed_();
    return true;
}

void QmLayerFilterGridCore::changeCell(int row, int column, const std::string& text, int image) {
    // Picker results change only this one row; typed values go through setCell, which may touch
    // more rows.
    if (row < 0 || row >= rowCount())
        return;
    putCell(row, column, QmGridCell{text, image});
    afterChange({row}, column);
}

bool QmLayerFilterGridCore::setCell(int row, int column, bool cancelled, const std::string& text,
                                    int image) {
    // A cancelled edit changes nothing and does not call the handler.
    if (cancelled)
        return true;
    // The target rows are asked for before the base setCell stores the text, while the grid still
    // holds the old state.
    const std::vector<int> targets = rowsForValue(row, column);
    QmGridCtrlCore::setCell(row, column, cancelled, text, image);
    afterChange(targets, column);
    return true;
}

void QmLayerFilterGridCore::afterChange(const std::vector<int>& changedRows, int column) {
    const bool marked = column == kQmFilterColColor || column == kQmFilterColLineweight;
    const int marker = column == kQmFilterColColor ? kQmFilterImageColor : kQmFilterImageLineweight;
    bool inputRowChanged = false;
    for (int row : changedRows) {
        if (marked) {
            const QmGridCell& cell = this->cell(row, column);
            // An empty text clears the marker, so no swatch or line is painted. For example,
            // picking "RGB:255,0,0" gives image 10000, and erasing it gives -1.
            const int image = cell.text.empty() ? -1 : marker;
            if (cell.image != image)
                putCell(row, column, QmGridCell{cell.text, image});
        }
        // rowCount() is read before appendRow, so only the last row at the time of the change
        // counts as the input row.
        inputRowChanged = inputRowChanged || row == rowCount() - 1;
    }
    // The input row now holds a value: it becomes a row of the filter, and a new input row
    // follows it.
    if (inputRowChanged)
        appendRow();
    if (changed_)
        changed_();
}
