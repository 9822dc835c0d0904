#pragma once

// The window of the Layer State Manager object: the list of states, the buttons that work
// on them, the restore options and the part of the window that folds them away. It only
// shows the object and forwards what the user does; CQmLayerStateManDlg decides and
// QmLayerStateControls says what is enabled and ticked.

#include "KtUiDialog.h"

#include <map>
#include <vector>

class CQmLayerStateListCtrl;
class CQmLayerStateManDlg;
class QAbstractButton;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

class CQmLayerStateManWindow : public CKtUiDialog {
    Q_OBJECT
public:
    CQmLayerStateManWindow(CQmLayerStateManDlg& manager, QWidget* parent = nullptr);

    CQmLayerStateListCtrl* list() const { return list_; }
    // The collapse/expand button's image ("IDB_LSTATE_EXPAND" while collapsed, else
    // "IDB_LSTATE_CONTRACT").
    const char* toggleImageName() const;

    // The buttons, as a click runs them.
    void onNew();
    void onSave();
    void onEdit();
    void onRename();
    void onDelete();
    void onImport();
    void onExport();
    void onSelectAll();
    void onClearAll();
    void onRestore();
    void onHelp();
    void onToggleOptions();

    // Close, Escape and the close box: the manager stores its options and the window ends
    // with 2.
    void reject() override;

private:
    QPushButton* addButton(int id, const char* fallback);
    QCheckBox* addCheckBox(int id);
    void initDialog();
    // The selection of the list became the manager's.
    void selectionChanged();
    // The manager's states or selection changed: the rows are read again and its selection
    // is shown.
    void showManagerRows();
    // Enables the controls for the selection; fromSelection ticks the options from the
    // selected state's mask.
    void updateControls(bool fromSelection);
    // The options as ticked go to the manager (restore options, viewport override, turn
    // off missing layers).
    void readOptions();
    int tickedOptions() const;
    void setTickedOptions(int mask);
    void showLastRestored();
    void applyCollapsed(bool collapsed);
    void nameEdited(int row, const QString& text);

    CQmLayerStateManDlg& manager_;
    CQmLayerStateListCtrl* list_ = nullptr;
    std::map<int, QAbstractButton*> controls_;
    QLabel* lastRestored_ = nullptr;
    QFrame* options_ = nullptr;
    QPushButton* toggle_ = nullptr;
    int collapseHeight_ = 0;
    // Set while the window itself changes the list's selection.
    bool syncing_ = false;
};
