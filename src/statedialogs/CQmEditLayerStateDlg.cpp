/*
 * Edits a layer state's records through a QmLayerStateEditor, which holds the working copy, while
 * CQmEditLayerStateListCtrl shows it. A click on a cell arrives in editCell. It toggles a flag
 * column or opens a chooser, writes the result to every row the click covers and then tells the
 * model those rows changed. Add and Remove change the model's records, and the Remove button
 * follows the selection. The state itself is written only in done, on OK.
 */
#include "statedialogs/CQmEditLayerStateDlg.h"

#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "KtCmColor.h"
#include "KtDbDatabase.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtDbSymbolTable.h"
#include "KtEdColorDialog.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmMessageBox.h"
#include "layers/QmPropertyText.h"
#include "pickers/CMorvLWListDia.h"
#include "pickers/QmDialogParts.h"
#include "statedialogs/CQmEditLayerStateListCtrl.h"
#include "statedialogs/CQmSelectAddLayerDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The id of a linetype of the drawing by name; null when it has none of that name.
KtDbObjectId linetypeId(KtDbDatabase* db, const std::string& name) {
    KtDbObjectId id;
    KtDbSymbolTable* table = nullptr;
    // A table that cannot be opened gives a null id too.
    if (db && ktdbOpenObject(table, db->linetypeTableId(), KtDb::kForRead) == Morv::eOk) {
        // The id is reset on a failed lookup, so only a found record's id is returned.
        if (table->getAt(name, id) != Morv::eOk)
            id = KtDbObjectId();
        table->close();
    }
    return id;
}

std::string linetypeName(KtDbObjectId id) {
    std::string name;
    KtDbSymbolTableRecord* rec = nullptr;
    // Empty when the record cannot be opened, such as for a null id.
    if (ktdbOpenObject(rec, id, KtDb::kForRead) == Morv::eOk) {
        name = rec->name();
        rec->close();
    }
    return name;
}

} // namespace

CQmEditLayerStateDlg::CQmEditLayerStateDlg(CQmLayerStateManDlg& manager, CQmLayerState& state,
                                           QWidget* parent)
    : CKtUiDialog(parent), manager_(manager), editor_(manager, state) {
    SetDialogName(QStringLiteral("QmEditLayerStateDialog"));
    setWindowTitle(qmModuleText(QmRes::kStateEditTitle) + QString::fromStdString(state.name()));
    auto* layout = new QVBoxLayout(this);
    list_ = new CQmEditLayerStateListCtrl(editor_,
                                          qmLineweightDialogUsesMillimetres(qmReadLwunits()), this);
    list_->setObjectName(QString::number(kListId));
    list_->setMinimumSize(760, 300);
    layout->addWidget(list_);

    auto* row = new QHBoxLayout();
    auto* add = new QPushButton(qmModuleText(QmRes::kStateEditAddLayers), this);
    add->setObjectName(QString::number(kAddLayersId));
    add->setAutoDefault(false);
    auto* remove = new QPushButton(qmModuleText(QmRes::kStateEditRemoveLayers), this);
    remove->setObjectName(QString::number(kRemoveLayersId));
    remove->setAutoDefault(false);
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch(1);
    row->addWidget(qmOkCancelButtons(this));
    layout->addLayout(row);

    connect(add, &QPushButton::clicked, this, &CQmEditLayerStateDlg::addLayers);
    connect(remove, &QPushButton::clicked, this, &CQmEditLayerStateDlg::removeSelected);
    connect(list_, &CQmEditLayerStateListCtrl::cellClicked, this, &CQmEditLayerStateDlg::editCell);
    // Remove is enabled only while rows are selected; the check runs on selection changes, after
    // rows are removed, and once here at start.
    auto updateRemove = [this, remove] { remove->setEnabled(!list_->selectedRows().empty()); };
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, updateRemove);
    connect(&list_->model(), &QAbstractItemModel::rowsRemoved, this, updateRemove);
    updateRemove();
}

void CQmEditLayerStateDlg::editCell(int row, int column) {
    if (row < 0 || static_cast<std::size_t>(row) >= editor_.size())
        return;
    const auto col = static_cast<QmStateEditColumn>(column);
    // rowsForClick gives the rows a click acts on; each chooser starts from the first of them.
    const std::vector<std::size_t> rows = list_->rowsForClick(static_cast<std::size_t>(row));
    if (QmLayerStateEditor::isFlagColumn(col)) {
        editor_.toggle(col, static_cast<std::size_t>(row), rows);
    } else {
        switch (col) {
        case QmStateEditColumn::kColor:
            chooseColor(rows);
            break;
        case QmStateEditColumn::kLinetype:
            chooseLinetype(rows);
            break;
        case QmStateEditColumn::kLineweight:
            chooseLineweight(rows);
            break;
        case QmStateEditColumn::kPlotStyle:
            choosePlotStyle(rows);
            break;
        // Other columns are not editable here, so nothing is marked changed.
        default:
            return;
        }
    }
    // Runs also when a chooser was cancelled, so the rows are repainted either way.
    list_->model().rowsChanged(rows);
}

void CQmEditLayerStateDlg::chooseColor(const std::vector<std::size_t>& rows) {
    KtCmColor color = editor_.color(rows.front());
    const KtCmColor start = color;
    // The colour dialog changes color in place; the editor is updated only when it returns true.
    if (ktedSetColorDialogTrueColor(color, false, start, kKtedColorTabAll))
        editor_.setColor(rows, color);
}

void CQmEditLayerStateDlg::chooseLinetype(const std::vector<std::size_t>& rows) {
    KtDbDatabase* db = manager_.database();
    KtDbObjectId chosen;
    const KtDbObjectId current = linetypeId(db, editor_.record(rows.front()).linetype());
    // Anything but kRtNorm means nothing was chosen; the chosen id is stored by name, as the
    // records hold linetype names.
    if (briskoHostServices()->chooseLinetype(db, current, chosen) != kRtNorm)
        return;
    editor_.setLinetype(rows, linetypeName(chosen));
}

void CQmEditLayerStateDlg::chooseLineweight(const std::vector<std::size_t>& rows) {
    CMorvLWListDia dialog(this);
    const int weight = editor_.record(rows.front()).lineWeight();
    dialog.setOldValue(weight);
    dialog.setNewValue(weight);
    // Both the dialog's OK and its own accepted flag must agree before the weight is written.
    if (dialog.DoModal() == kKtUiIdOk && dialog.accepted() == 1)
        editor_.setLineweight(rows, dialog.newValue());
}

void CQmEditLayerStateDlg::choosePlotStyle(const std::vector<std::size_t>& rows) {
    // In colour-dependent drawings a layer's plot style is its colour's: nothing to choose.
    if (!editor_.plotStyleEditable())
        return;
    QStringList names;
    for (const std::string& name : editor_.plotStyleNames())
        names << QString::fromStdString(name);
    const QString current = QString::fromStdString(editor_.record(rows.front()).plotStyle());
    // A current name absent from the list is put first, so the input starts on it.
    if (!names.contains(current, Qt::CaseInsensitive))
        names.prepend(current);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(
        this, qmModuleText(QmRes::kStatePlotStyleTitle), qmModuleText(QmRes::kStatePlotStylePrompt),
        names, static_cast<int>(names.indexOf(current)), true, &ok);
    if (ok)
        editor_.setPlotStyle(rows, chosen.toStdString());
}

void CQmEditLayerStateDlg::addLayers() {
    const std::vector<std::string> missing = editor_.missingLayerNames();
    if (missing.empty()) {
        qmMessageBoxId(QmRes::kStateNoLayersToAdd, MB_OK | MB_ICONINFORMATION);
        return;
    }
    CQmSelectAddLayerDlg dialog(missing, this);
    if (dialog.DoModal() != kKtUiIdOk)
        return;
    // The row count before appending is the first new row: with 5 rows and 2 added, rows 5 and 6
    // across all columns are selected.
    const int first = list_->model().rowCount();
    const std::size_t added = list_->model().appendLayers(dialog.chosenNames());
    // No rows added means nothing to select.
    if (!added)
        return;
    // The new rows become the selection, so that they can be edited at once.
    QItemSelection selection(
        list_->model().index(first, 0),
        list_->model().index(first + static_cast<int>(added) - 1, kQmStateEditColumnCount - 1));
    list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    list_->scrollTo(list_->model().index(first, 0));
}

void CQmEditLayerStateDlg::removeSelected() {
    list_->model().removeRecords(list_->selectedRows());
}

void CQmEditLayerStateDlg::done(int result) {
    // Until now every change lived in the editor; only OK copies it into the state, so Cancel
    // discards it.
    if (result == QDialog::Accepted)
        editor_.applyToState();
    CKtUiDialog::done(result);
}
