/*
 * The Qt window of the Layer State Manager. It builds the state list, the state buttons, the
 * Restore/Close/Help row and a foldable frame of restore options, then forwards each click to the
 * manager object and redraws from it. Every button, and each check box that the enable rules
 * cover, is kept in controls_ under its resource id, which the connections and
 * QmLayerStateControls both use. Data flows one way: selectionChanged copies the list selection
 * into the manager, readOptions copies the ticks and the two session options into it, and
 * showManagerRows rebuilds the rows from it. The fold state lives in the module session, so it is
 * kept between openings.
 */
#include "CQmLayerStateManWindow.h"

#include "CQmLayerStateListCtrl.h"
#include "CQmLayerStateManDlg.h"
#include "KtEdHelp.h"
#include "KtUiFrame.h"
#include "QmLayerStateManControls.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "pickers/QmDialogParts.h"
#include "statedialogs/CQmDeleteLayerStateDlg.h"
#include "statedialogs/CQmEditLayerStateDlg.h"
#include "statedialogs/CQmSaveLayerStateDlg.h"
#include "statedialogs/CQmSelectLayerStateDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The topic of the guide's page on layer states.
constexpr const char* kHelpTopic = "layer-states";

// The restore option bits 0x20, 0x40, 0x80 and 0x100 together. Toggling a box whose bit is among
// them re-evaluates whether the viewport override box (3058) is enabled.
constexpr int kColorLinetypeLineweightPlotStyle = 0x20 | 0x40 | 0x80 | 0x100;

} // namespace

// Without a QApplication (only a QCoreApplication, or none) no window can exist. The manager is
// then used as a plain object and -1 is returned.
int CQmLayerStateManDlg::DoModal(QWidget* parent) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return -1;
    // The window lives on the stack, and its modal loop runs inside window.DoModal.
    CQmLayerStateManWindow window(*this, parent ? parent : ktedGetMorvFrame());
    return window.DoModal();
}

CQmLayerStateManWindow::CQmLayerStateManWindow(CQmLayerStateManDlg& manager, QWidget* parent)
    : CKtUiDialog(QStringLiteral("QmLayerStateManagerDialog"), parent), manager_(manager) {
    setObjectName(QString::number(QmRes::kStateDlgTitle));
    setWindowTitle(qmModuleText(QmRes::kStateDlgTitle, "Layer State Manager"));

    auto* top = new QVBoxLayout(this);

    // The states and the buttons that work on them.
    auto* statesBox = new QGroupBox(qmModuleText(QmRes::kStateDlgStatesGroup), this);
    auto* statesRow = new QHBoxLayout(statesBox);
    auto* listColumn = new QVBoxLayout;
    list_ = new CQmLayerStateListCtrl(manager_, statesBox);
    list_->setMinimumHeight(180);
    listColumn->addWidget(list_, 1);
    // The external-references option sits under the list, outside options_, so it stays visible
    // when the options are folded away.
    controls_[3056] = addCheckBox(3056);
    listColumn->addWidget(controls_[3056]);
    lastRestored_ = new QLabel(statesBox);
    lastRestored_->setObjectName(QString::number(QmRes::kStateLastRestoredLabel));
    listColumn->addWidget(lastRestored_);
    statesRow->addLayout(listColumn, 1);
    auto* stateButtons = new QVBoxLayout;
    const std::pair<int, const char*> stateButtonIds[] = {
        {3039, "New..."}, {3040, "Save"},      {3041, "Edit..."},   {3042, "Rename"},
        {3043, "Delete"}, {3044, "Import..."}, {3045, "Export..."},
    };
    // addButton stores each button in controls_ under its id, which the connect calls below look
    // up.
    for (auto [id, fallback] : stateButtonIds)
        stateButtons->addWidget(addButton(id, fallback));
    stateButtons->addStretch(1);
    statesRow->addLayout(stateButtons);
    top->addWidget(statesBox, 1);

    // Restore, Close, Help and the button that folds the options away.
    auto* actions = new QHBoxLayout;
    // The fold button starts without text; applyCollapsed gives it an icon, or arrow text when no
    // icon loads.
    toggle_ = addButton(3064, "");
    toggle_->setIconSize(QSize(16, 16));
    actions->addWidget(toggle_);
    actions->addStretch(1);
    for (auto [id, fallback] : {std::pair{3061, "Restore"}, {3062, "Close"}, {3063, "Help"}})
        actions->addWidget(addButton(id, fallback));
    top->addLayout(actions);

    // The part that folds away: the restore options.
    options_ = new QFrame(this);
    options_->setObjectName(QString::number(QmRes::kStateOptionsFrame));
    options_->setFrameShape(QFrame::NoFrame);
    auto* optionsColumn = new QVBoxLayout(options_);
    optionsColumn->setContentsMargins(0, 0, 0, 0);
    auto* optionsBox = new QGroupBox(qmModuleText(QmRes::kStateDlgOptionsGroup), options_);
    auto* grid = new QGridLayout(optionsBox);
    // The boxes fill columns of five: row i % 5, column i / 5. For example, the seventh box (i =
    // 6) lands in row 1, column 1. Select All and Clear All take column 2 across five rows.
    for (std::size_t i = 0; i < kQmRestoreOptionBoxes.size(); ++i) {
        const int id = kQmRestoreOptionBoxes[i].id;
        controls_[id] = addCheckBox(id);
        grid->addWidget(controls_[id], static_cast<int>(i % 5), static_cast<int>(i / 5));
    }
    auto* selectButtons = new QVBoxLayout;
    selectButtons->addWidget(addButton(3059, "Select All"));
    selectButtons->addWidget(addButton(3060, "Clear All"));
    selectButtons->addStretch(1);
    grid->addLayout(selectButtons, 0, 2, 5, 1);
    optionsColumn->addWidget(optionsBox);
    // The turn-off-missing (3057) and viewport override (3058) boxes sit inside options_, so they
    // fold away with the rest.
    for (int id : {3057, 3058}) {
        controls_[id] = addCheckBox(id);
        optionsColumn->addWidget(controls_[id]);
    }
    top->addWidget(options_);

    connect(controls_[3039], &QAbstractButton::clicked, this, &CQmLayerStateManWindow::onNew);
    connect(controls_[3040], &QAbstractButton::clicked, this, &CQmLayerStateManWindow::onSave);
    connect(controls_[3041], &QAbstractButton::clicked, this, &CQmLayerStateManWindow::onEdit);
    connect(controls_[3042], &QAbstractButton::clicked, this, &CQmLayerStateManWindow::onRename);
    connect(controls_[3043], &QAbstractButton::clicked, this, &CQmLayerStateManWindow::onDelete);
    connect(controls_[3044], &QAbstractButton::clicked, this, &CQmLayerStateManWindow::onImport);
    connect(controls_[3045], &QAbstractButton::clicked, this, &CQmLayerStateManWindow::onExport);
    connect(controls_[3059], &QAbstractButton::clicked, this, &CQmLayerStateManWindow::onSelectAll);
    connect(controls_[3060], &QAbstractButton::clicked, this, &CQmLayerStateManWindow::onClearAll);
    connect(controls_[3061], &QAbstractButton::clicked, this, &CQmLayerStateManWindow::onRestore);
    // Close goes through reject, so it saves the options and runs closeManager before the window
    // ends.
    connect(controls_[3062], &QAbstractButton::clicked, this, &CQmLayerStateManWindow::reject);
    connect(controls_[3063], &QAbstractButton::clicked, this, &CQmLayerStateManWindow::onHelp);
    connect(toggle_, &QAbstractButton::clicked, this, &CQmLayerStateManWindow::onToggleOptions);
    // Every option box calls readOptions on each toggle, so the manager's restore mask follows the
    // ticks at once. Only boxes in the mask above also recompute whether 3058 may be used.
    for (const QmRestoreOptionBox& box : kQmRestoreOptionBoxes) {
        const bool override = (box.bit & kColorLinetypeLineweightPlotStyle) != 0;
        connect(controls_[box.id], &QAbstractButton::toggled, this, [this, override] {
            if (override)
                controls_[3058]->setEnabled(QmLayerStateControls::viewportOverrideEnabled(
                    manager_.isModelSpace(), !manager_.selectedRows().empty(), tickedOptions()));
            readOptions();
        });
    }
    connect(controls_[3058], &QAbstractButton::toggled, this, [this] { readOptions(); });
    // The turn-off-missing option is stored the moment it is clicked.
    connect(controls_[3057], &QAbstractButton::clicked, this, [this](bool checked) {
        readOptions();
        qmStoreTurnOffMissingOption(checked);
    });
    // Hiding or listing external-reference states changes the rows, so the list is rebuilt and the
    // controls follow the new selection.
    connect(controls_[3056], &QAbstractButton::clicked, this, [this](bool checked) {
        manager_.setXrefStatesHidden(checked);
        showManagerRows();
        updateControls(true);
    });
    connect(list_, &CQmListCtrl::rowSelectionChanged, this,
            &CQmLayerStateManWindow::selectionChanged);
    // An edit request from the list renames only when the Rename button is enabled, so it obeys
    // the same rules as the button.
    connect(list_, &CQmListCtrl::editRequested, this, [this] {
        if (controls_[3042]->isEnabled())
            onRename();
    });
    connect(list_, &CQmListCtrl::cellEdited, this,
            [this](int row, int, const QString& text) { nameEdited(row, text); });

    // This must come after every control is created and connected, because initDialog reads
    // controls_ entries.
    initDialog();
}

QPushButton* CQmLayerStateManWindow::addButton(int id, const char* fallback) {
    auto* button = new QPushButton(qmModuleText(id, fallback), this);
    button->setObjectName(QString::number(id));
    // Without this, Enter would press the first button of the window.
    button->setAutoDefault(false);
    controls_[id] = button;
    return button;
}

QCheckBox* CQmLayerStateManWindow::addCheckBox(int id) {
    // Unlike addButton, this does not register the box in controls_; the caller stores it.
    auto* box = new QCheckBox(qmModuleText(id), this);
    box->setObjectName(QString::number(id));
    return box;
}

void CQmLayerStateManWindow::initDialog() {
    QmLayerStateSession& session = qmLayerStateSession();
    // openManager runs first so the rows, the selection and the last restored name exist before
    // anything is shown.
    manager_.openManager();
    {
        const QSignalBlocker blockXref(controls_[3056]);
        controls_[3056]->setChecked(session.hideXrefStates);
        // Without the blockers, setting 3058 would fire its toggled handler. readOptions would
        // then copy the still unset 3057 box into session.turnOffMissing.
        const QSignalBlocker blockOverride(controls_[3058]);
        controls_[3058]->setChecked(session.viewportOverride);
    }
    showLastRestored();
    showManagerRows();
    updateControls(true);
    applyCollapsed(session.collapsed);
}

void CQmLayerStateManWindow::showLastRestored() {
    lastRestored_->setText(QString::fromStdString(manager_.lastRestoredLabel()));
}

void CQmLayerStateManWindow::showManagerRows() {
    // Reloading and reselecting emit selection signals. syncing_ keeps selectionChanged from
    // writing a partial selection back into the manager.
    syncing_ = true;
    list_->stateModel().reload();
    list_->selectRows(manager_.selectedRows());
    syncing_ = false;
}

void CQmLayerStateManWindow::selectionChanged() {
    if (syncing_)
        return;
    manager_.setSelectedRows(list_->selectedRows());
    updateControls(true);
}

int CQmLayerStateManWindow::tickedOptions() const {
    // The ticked boxes' bits OR together; for example, boxes with bits 0x1 and 0x20 give 0x21.
    int mask = 0;
    for (const QmRestoreOptionBox& box : kQmRestoreOptionBoxes)
        if (controls_.at(box.id)->isChecked())
            mask |= box.bit;
    return mask;
}

void CQmLayerStateManWindow::setTickedOptions(int mask) {
    for (const QmRestoreOptionBox& box : kQmRestoreOptionBoxes) {
        // Each box is blocked so its handler does not run readOptions and the override check once
        // per box.
        const QSignalBlocker block(controls_[box.id]);
        controls_[box.id]->setChecked((mask & box.bit) != 0);
    }
}

// With fromSelection, the boxes take the options of the selected state. Without it (Select All,
// Clear All), the user's ticks stay. Every control in controls_ is then enabled by the rules, 3057
// shows the stored option, and readOptions pushes the result on.
void CQmLayerStateManWindow::updateControls(bool fromSelection) {
    const QmLayerStateControls state = QmLayerStateControls::of(manager_);
    if (fromSelection)
        setTickedOptions(state.tickedOptions());
    const int ticked = tickedOptions();
    for (auto& [id, control] : controls_)
        control->setEnabled(state.enabled(id, ticked));
    {
        const QSignalBlocker block(controls_[3057]);
        controls_[3057]->setChecked(qmReadTurnOffMissingOption());
    }
    readOptions();
}

void CQmLayerStateManWindow::readOptions() {
    manager_.setRestoreOptions(tickedOptions());
    QmLayerStateSession& session = qmLayerStateSession();
    session.viewportOverride = controls_[3058]->isChecked();
    session.turnOffMissing = controls_[3057]->isChecked();
}

// ---- Buttons ---------------------------------------------------------------------------------

void CQmLayerStateManWindow::onNew() {
    // The selection from before is kept so that a cancel, or a save that replaced an existing
    // state, returns to it. A new state gets selected by its name.
    const std::vector<int> before = manager_.selectedRows();
    CQmSaveLayerStateDlg dialog(manager_, this);
    dialog.setSpaceKind(manager_.isModelSpace() ? QmSpaceKind::kModel : QmSpaceKind::kLayout);
    if (dialog.DoModal() == kKtUiIdOk && dialog.createdNewState())
        manager_.setSelectedRow(manager_.findStateRow(dialog.savedName()));
    else
        manager_.setSelectedRows(before);
    showManagerRows();
    updateControls(true);
}

void CQmLayerStateManWindow::onSave() {
    // Read first so that the saved state records the boxes as they are ticked now.
    readOptions();
    const int row = manager_.selectedRow();
    if (manager_.saveSelected())
        list_->stateModel().rowsChanged({row});
}

void CQmLayerStateManWindow::onEdit() {
    CQmLayerStateManDlg::Entry* entry = manager_.selectedEntry();
    // States of external references cannot be edited here.
    if (!entry || entry->state->spaceKind() == QmSpaceKind::kXref)
        return;
    const int row = manager_.selectedRow();
    CQmEditLayerStateDlg dialog(manager_, *entry->state, this);
    if (dialog.DoModal() != kKtUiIdOk)
        return;
    // The edit may change the recorded layers, so the match column is recomputed before the row is
    // redrawn.
    manager_.computeMatches(*entry);
    list_->stateModel().rowsChanged({row});
}

void CQmLayerStateManWindow::onRename() {
    const int row = manager_.selectedRow();
    // This only opens the in-place editor; the new name arrives through cellEdited and nameEdited.
    if (row >= 0)
        list_->beginEdit(row);
}

void CQmLayerStateManWindow::nameEdited(int row, const QString& text) {
    if (manager_.renameState(row, text.toStdString()))
        list_->stateModel().rowsChanged({row});
    // The label is redrawn even when the rename is refused, since it is built from a state name
    // that a rename can change.
    showLastRestored();
    list_->setFocus();
}

void CQmLayerStateManWindow::onDelete() {
    // The asker shows the delete dialog for each question and returns the button pressed. The rows
    // are rebuilt afterwards because deleting changes them.
    manager_.deleteSelected([this](const std::string& question) {
        CQmDeleteLayerStateDlg dialog(QString::fromStdString(question), this);
        return dialog.DoModal();
    });
    showManagerRows();
    updateControls(true);
}

void CQmLayerStateManWindow::onImport() {
    // The chooser refers to this window, so it is set only for this call and cleared after it.
    manager_.setImportChooser(qmImportSelectionChooser(manager_, this));
    const int result = manager_.importState();
    manager_.setImportChooser({});
    // An applied import ends the window. A result of 1 (states only taken over) keeps it open with
    // the list rebuilt.
    if (result == kQmLayerStateImported) {
        EndDialog(result);
        return;
    }
    showManagerRows();
    updateControls(true);
}

void CQmLayerStateManWindow::onExport() {
    manager_.exportSelected();
}

void CQmLayerStateManWindow::onSelectAll() {
    setTickedOptions(QmLayerStateControls::of(manager_).selectAll(tickedOptions()));
    // false keeps the ticks just set instead of reloading them from the selected state.
    updateControls(false);
}

void CQmLayerStateManWindow::onClearAll() {
    setTickedOptions(QmLayerStateControls::of(manager_).clearAll(tickedOptions()));
    updateControls(false);
}

void CQmLayerStateManWindow::onRestore() {
    readOptions();
    // When restoreSelected gives 0, nothing was restored and the window stays open.
    if (const int result = manager_.restoreSelected())
        EndDialog(result);
}

void CQmLayerStateManWindow::onHelp() {
    ktedHelp(kHelpTopic);
}

void CQmLayerStateManWindow::reject() {
    // The options are read first, so the session and the manager hold the final ticks before
    // closeManager stores the turn-off option.
    readOptions();
    manager_.closeManager();
    CKtUiDialog::reject();
}

// ---- Folding the options away ----------------------------------------------------------------

const char* CQmLayerStateManWindow::toggleImageName() const {
    // The expand image shows while folded, and the contract image while open.
    return qmLayerStateSession().collapsed ? "IDB_LSTATE_EXPAND" : "IDB_LSTATE_CONTRACT";
}

void CQmLayerStateManWindow::onToggleOptions() {
    QmLayerStateSession& session = qmLayerStateSession();
    session.collapsed = !session.collapsed;
    applyCollapsed(session.collapsed);
}

void CQmLayerStateManWindow::applyCollapsed(bool collapsed) {
    // The window shrinks by the height from the top of the options to its bottom.
    if (collapsed && !options_->isHidden()) {
        layout()->activate();
        collapseHeight_ = std::max(0, height() - options_->geometry().top());
        options_->hide();
        layout()->activate();
        resize(width(), std::max(minimumSizeHint().height(), height() - collapseHeight_));
    } else if (!collapsed && options_->isHidden()) {
        options_->show();
        layout()->activate();
        resize(width(), std::max(sizeHint().height(), height() + collapseHeight_));
    }
    const char* image = toggleImageName();
    const QIcon icon = qmModuleIcon(image);
    toggle_->setIcon(icon);
    // When the image does not load, a down or up arrow stands in as text.
    toggle_->setText(icon.isNull() ? QString::fromUtf8(collapsed ? "\u25BC" : "\u25B2")
                                   : QString());
    toggle_->setToolTip(
        qmModuleText(collapsed ? QmRes::kStateDlgMoreOptions : QmRes::kStateDlgFewerOptions));
    toggle_->setProperty("image", QString::fromUtf8(image));
}
