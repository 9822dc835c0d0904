#pragma once

// The list of the layer state edit dialog: one row per layer record with ten centred
// columns (name with a mark on the current layer, on, frozen, locked, colour swatch and
// name, linetype, lineweight, plot style, plot, frozen in new viewports). A click on a cell
// is handed to the dialog, which edits the record through QmLayerStateEditor.

#include "statedialogs/QmLayerStateEditor.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QTreeView>

#include <string>
#include <vector>

// The rows of the list over the editor's records; data() reads only the records.
class QmEditLayerStateModel : public QAbstractTableModel {
    Q_OBJECT
public:
    QmEditLayerStateModel(QmLayerStateEditor& editor, bool millimetres, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // After the editor changed the records of rows.
    void rowsChanged(const std::vector<std::size_t>& rows);
    // Adds records of those layers through the editor, as new rows; the number added.
    std::size_t appendLayers(const std::vector<std::string>& names);
    // Removes the records of those rows through the editor.
    void removeRecords(std::vector<std::size_t> rows);

    // The lineweight texts are in millimetres or inches ("LWUNITS" when the dialog opened).
    bool millimetres() const { return millimetres_; }

private:
    QmLayerStateEditor& editor_;
    // The rows the view knows of: changed only between the begin and end of a row signal.
    int rows_;
    bool millimetres_;
    QIcon current_;
    QIcon on_, off_, frozen_, thawed_, locked_, unlocked_, plot_, noPlot_, vpFrozen_, vpThawed_;
};

class CQmEditLayerStateListCtrl : public QTreeView {
    Q_OBJECT
public:
    CQmEditLayerStateListCtrl(QmLayerStateEditor& editor, bool millimetres,
                              QWidget* parent = nullptr);

    QmEditLayerStateModel& model() { return model_; }
    // The selected rows, ascending.
    std::vector<std::size_t> selectedRows() const;
    // The rows a click on row edits: the whole selection when row is part of it.
    std::vector<std::size_t> rowsForClick(std::size_t row) const;

signals:
    // A click on a cell other than the name.
    void cellClicked(int row, int column);

protected:
    // Space or Enter on a cell edits it as a click does.
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QmEditLayerStateModel model_;
    bool keepSelection_ = false;
};
