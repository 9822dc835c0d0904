#pragma once

// The states of another drawing offered for import: each with a tick box, its name, space
// and description. OK leaves the ticks in the states (importChecked) for the manager to take
// over the ticked ones; with none ticked it says so and stays open.

#include "KtUiDialog.h"
#include "QmLayerStateManDlg/CQmLayerStateManDlg.h"

#include <QAbstractTableModel>
#include <QTreeView>

// The rows: one per candidate state, column 0 with its tick box.
class QmSelectLayerStateModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QmSelectLayerStateModel(QmLayerStateMap& candidates, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QmLayerStateMap& candidates_;
};

class CQmSelectLayerStateListCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CQmSelectLayerStateListCtrl(QmLayerStateMap& candidates, QWidget* parent = nullptr);

    // Ticks or unticks a row as a click on its box does.
    void setTicked(int row, bool ticked);
    bool isTicked(int row) const;

private:
    QmSelectLayerStateModel model_;
};

class CQmSelectLayerStateDlg : public CKtUiDialog {
    Q_OBJECT
public:
    enum : int { kListId = 3072 };

    CQmSelectLayerStateDlg(CQmLayerStateManDlg& manager, QmLayerStateMap& candidates,
                           QWidget* parent = nullptr);

    CQmSelectLayerStateListCtrl* list() const { return list_; }

    void done(int result) override;

private:
    QmLayerStateMap& candidates_;
    CQmSelectLayerStateListCtrl* list_;
};

// What the manager's Import lets the user tick another drawing's states with: this dialog,
// shown over parent. The chooser answers false when the user cancels.
CQmLayerStateManDlg::ImportChooser qmImportSelectionChooser(CQmLayerStateManDlg& manager,
                                                            QWidget* parent);
