#pragma once

// The module's list control: a report list of whole-row selection whose rows it paints
// itself (selected rows in the highlight colour, each cell's text on one line, vertically
// centred, cut with an ellipsis), with in-place editing of one column (Enter commits,
// Escape cancels) and the set of selected rows.

#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

class CQmListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CQmListCtrl(QWidget* parent = nullptr);

    // The column whose cells can be edited in place (-1: none).
    void setEditableColumn(int column) { editableColumn_ = column; }
    int editableColumn() const { return editableColumn_; }
    // Opens the in-place editor on the row's editable cell; false when the model does not
    // let that cell be edited.
    bool beginEdit(int row);
    bool isEditing() const { return editRow_ >= 0; }

    // The selected rows, ascending; selecting rows replaces the selection (the first row
    // becomes the current one and is scrolled into view).
    std::vector<int> selectedRows() const;
    void selectRows(const std::vector<int>& rows);

signals:
    // The in-place edit ended with Enter (or by leaving the cell): the text typed. It comes
    // after the editor has closed, so that a refusal can be shown in a box of its own.
    void cellEdited(int row, int column, const QString& text);
    // F2 on the list.
    void editRequested();
    // The user changed which rows are selected.
    void rowSelectionChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class CQmListDelegate;
    void editCommitted(int row, const QString& text);

    int editableColumn_ = 0;
    int editRow_ = -1;
};

// Paints rows as the module's lists show them and hands an edited text to its list instead
// of writing it into the model.
class CQmListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CQmListDelegate(CQmListCtrl* list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

private:
    CQmListCtrl* list_;
};
