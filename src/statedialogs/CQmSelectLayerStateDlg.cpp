/*
 * Lets the user tick which of another drawing's layer states to import. QmSelectLayerStateModel
 * shows each candidate's name with a tick box, its space and description, and writes a tick
 * straight into the state's importChecked, so the ticks live in the candidates rather than in the
 * model. CQmSelectLayerStateListCtrl shows that model and lets code tick rows as a click would.
 * The dialog numbers the candidates, refuses OK while none is ticked, and qmImportSelectionChooser
 * wraps it as the chooser the manager's Import calls.
 */
#include "statedialogs/CQmSelectLayerStateDlg.h"

#include "BriskoUiService.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmMessageBox.h"
#include "pickers/QmDialogParts.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The caption of the import selection's messages.
constexpr const char* kCaption = "BRISKO";

// Column numbers of the list; kColumnCount is the number of columns.
enum Column { kName, kSpace, kDescription, kColumnCount };

// Model and layout have their own texts; any other space kind shares one text.
int spaceTextId(int spaceKind) {
    switch (spaceKind) {
    case QmSpaceKind::kModel:
        return QmRes::kStateSpaceModel;
    case QmSpaceKind::kLayout:
        return QmRes::kStateSpaceLayout;
    default:
        return QmRes::kStateSpaceOther;
    }
}

} // namespace

QmSelectLayerStateModel::QmSelectLayerStateModel(QmLayerStateMap& candidates, QObject* parent)
    : QAbstractTableModel(parent), candidates_(candidates) {}

int QmSelectLayerStateModel::rowCount(const QModelIndex& parent) const {
    // One row per candidate, flat.
    return parent.isValid() ? 0 : static_cast<int>(candidates_.size());
}

int QmSelectLayerStateModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant QmSelectLayerStateModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= candidates_.size())
        return {};
    const CQmLayerState& state = *candidates_.at(static_cast<std::size_t>(index.row())).state;
    // The tick box is only in the name column and shows the state's own import flag.
    if (role == Qt::CheckStateRole && index.column() == kName)
        return state.importChecked() ? Qt::Checked : Qt::Unchecked;
    // Apart from the tick, cells only answer display and tooltip roles, with the same text for
    // both.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case kName:
        return QString::fromStdString(state.name());
    case kSpace:
        return qmModuleText(spaceTextId(state.spaceKind()));
    case kDescription:
        return QString::fromStdString(state.description());
    default:
        return {};
    }
}

bool QmSelectLayerStateModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the tick of the name column can be changed, and only within the candidates.
    if (!index.isValid() || index.column() != kName || role != Qt::CheckStateRole ||
        static_cast<std::size_t>(index.row()) >= candidates_.size())
        return false;
    const bool ticked = value.value<Qt::CheckState>() == Qt::Checked;
    // The tick is written into the state itself, as 1 or 0, where the dialog and the manager read
    // it.
    candidates_.at(static_cast<std::size_t>(index.row())).state->setImportChecked(ticked ? 1 : 0);
    // Only the check role is reported changed, so the view repaints just the box.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags QmSelectLayerStateModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Makes the name cell's tick box one the user can toggle.
    if (index.isValid() && index.column() == kName)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant QmSelectLayerStateModel::headerData(int section, Qt::Orientation orientation,
                                             int role) const {
    // Only horizontal display headers have text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kName:
        return qmModuleText(QmRes::kStateColName);
    case kSpace:
        return qmModuleText(QmRes::kStateColSpace);
    case kDescription:
        return qmModuleText(QmRes::kStateColDescription);
    default:
        return {};
    }
}

CQmSelectLayerStateListCtrl::CQmSelectLayerStateListCtrl(QmLayerStateMap& candidates,
                                                         QWidget* parent)
    : QTreeView(parent), model_(candidates) {
    setModel(&model_);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    header()->setStretchLastSection(true);
    setColumnWidth(kName, 100);
    setColumnWidth(kSpace, 70);
    setColumnWidth(kDescription, 150);
}

// Goes through setData, so the state and the view are updated as by a click.
void CQmSelectLayerStateListCtrl::setTicked(int row, bool ticked) {
    model_.setData(model_.index(row, kName), ticked ? Qt::Checked : Qt::Unchecked,
                   Qt::CheckStateRole);
}

bool CQmSelectLayerStateListCtrl::isTicked(int row) const {
    // Reads the tick back through the model, that is from the state's import flag.
    return model_.data(model_.index(row, kName), Qt::CheckStateRole).value<Qt::CheckState>() ==
           Qt::Checked;
}

CQmSelectLayerStateDlg::CQmSelectLayerStateDlg(CQmLayerStateManDlg& manager,
                                               QmLayerStateMap& candidates, QWidget* parent)
    : CKtUiDialog(parent), candidates_(candidates) {
    // The manager takes the ticked states over once the dialog is closed with OK
    // (CQmLayerStateManDlg::takeOverStates); the dialog only ticks.
    (void)manager;
    SetDialogName(QStringLiteral("QmSelectLayerStateDialog"));
    setWindowTitle(qmModuleText(QmRes::kStateImportSelectTitle));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(qmModuleText(QmRes::kStateImportSelectPrompt), this));
    int row = 0;
    // Each candidate gets its position in the map's order as its row index before the list is
    // built.
    for (auto& entry : candidates_)
        entry->state->setRowIndex(row++);
    list_ = new CQmSelectLayerStateListCtrl(candidates_, this);
    list_->setObjectName(QString::number(kListId));
    list_->setMinimumSize(340, 200);
    layout->addWidget(list_);

    QDialogButtonBox* buttons = qmOkCancelButtons(this);
    layout->addWidget(buttons);
}

void CQmSelectLayerStateDlg::done(int result) {
    if (result == QDialog::Accepted) {
        bool anyTicked = false;
        // Looks at every candidate's import flag, set by the ticks.
        for (const auto& entry : candidates_)
            anyTicked = anyTicked || entry->state->importChecked();
        if (!anyTicked) {
            // Nothing would be taken: the user ticks some or cancels.
            qmMessageBox(LoadModuleString(QmRes::kStateImportNoneTicked), MB_OK | MB_ICONQUESTION,
                         kCaption);
            // With nothing ticked, OK shows the message and the dialog stays open; Cancel still
            // closes.
            return;
        }
    }
    CKtUiDialog::done(result);
}

CQmLayerStateManDlg::ImportChooser qmImportSelectionChooser(CQmLayerStateManDlg& manager,
                                                            QWidget* parent) {
    // The chooser keeps a reference to the manager and the parent pointer, so both must outlive
    // it. Each call shows a new modal dialog and answers true only for OK.
    return [&manager, parent](QmLayerStateMap& candidates) {
        CQmSelectLayerStateDlg dialog(manager, candidates, parent);
        return dialog.DoModal() == kKtUiIdOk;
    };
}
