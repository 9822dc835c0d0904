#pragma once

// The list of the Layer State Manager: one row per listed state (name, space, whether it
// matches the drawing, description), the name edited in place, sorted by a click on a
// column header with the direction flipping on every click.

#include "KtUiSnapshotModel.h"
#include "controls/CQmListCtrl.h"

class CQmLayerStateManDlg;

// The rows over the manager's listed map. data() reads the states only.
class QmLayerStateListModel : public KtUiSnapshotModel {
    Q_OBJECT
public:
    explicit QmLayerStateListModel(CQmLayerStateManDlg& manager, QObject* parent = nullptr);

    // The manager changed its states: the rows are read again (and sorted as last sorted).
    void reload();

protected:
    int snapshotRowCount() const override;
    QVariant cellData(int row, int column, int role) const override;
    Qt::ItemFlags cellFlags(int row, int column) const override;
    std::uint64_t rowKey(int row) const override;
    int rowOfKey(std::uint64_t key) const override;
    bool sortSnapshot(int column, Qt::SortOrder order) override;

private:
    CQmLayerStateManDlg& manager_;
};

class CQmLayerStateListCtrl : public CQmListCtrl {
    Q_OBJECT
public:
    explicit CQmLayerStateListCtrl(CQmLayerStateManDlg& manager, QWidget* parent = nullptr);

    QmLayerStateListModel& stateModel() { return model_; }
    // A click on a column header: sorts by that column, the direction flipped.
    void headerClicked(int column);

private:
    CQmLayerStateManDlg& manager_;
    QmLayerStateListModel model_;
};
