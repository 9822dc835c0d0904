#pragma once

// The window framework's basis for long lists (the layer list, the layer state list, the
// filter grid): a Qt item model over rows that a Qt-free core keeps, and a delegate whose
// cells a module paints itself.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// The rows live in a snapshot that the core owns together with their order and an index
// from each row's key (an object id, a state's number) to its position; the model only asks
// it. data() answers from the snapshot alone: it runs for every visible cell on every
// paint, so a subclass never opens a record there.
//
// The core changes its snapshot only inside the apply calls, which wrap the change in the
// model's begin/end signals: changed rows become dataChanged over the runs they form,
// insertions and removals become exact row signals, and only a new snapshot resets the
// model. Sorting asks the core to reorder and moves the persistent indexes (selection,
// current row) along with their rows' keys.
class KtUiSnapshotModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString header;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };

    explicit KtUiSnapshotModel(QObject* parent = nullptr);

    void setColumns(std::vector<Column> columns);
    const std::vector<Column>& columns() const { return columns_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The column and order of the last sort; -1 before the first.
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    // The row of a key in the model's order, -1 when it has none; the key of a row.
    int rowOf(std::uint64_t key) const { return rowOfKey(key); }
    std::uint64_t keyOf(int row) const { return rowKey(row); }

    // Rows whose values changed, in any order and with repeats: one dataChanged over every
    // column for each run of neighbouring rows. Rows out of range are ignored.
    void rowsChanged(std::vector<int> rows);
    // change inserts count rows at first (count rows before it stay where they are).
    void applyInsert(int first, int count, const std::function<void()>& change);
    // change removes the rows first .. first + count - 1.
    void applyRemove(int first, int count, const std::function<void()>& change);
    // change replaces the whole snapshot; the last sort is applied to the new rows.
    void applyReset(const std::function<void()>& change);

protected:
    virtual int snapshotRowCount() const = 0;
    virtual QVariant cellData(int row, int column, int role) const = 0;
    // Selectable and enabled unless a subclass says more (editable, checkable, draggable).
    virtual Qt::ItemFlags cellFlags(int row, int column) const;
    virtual std::uint64_t rowKey(int row) const = 0;
    virtual int rowOfKey(std::uint64_t key) const = 0;
    // Reorders the snapshot by a column; false when the column does not sort (the order
    // is then left as it is).
    virtual bool sortSnapshot(int column, Qt::SortOrder order) = 0;

private:
    bool validCell(const QModelIndex& index) const;

    std::vector<Column> columns_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// A delegate for lists whose cells a window paints itself (colour swatches, on/off icons,
// owner-drawn lineweights): a column with a painter gets the item's background, selection
// and focus from the style, then the painter draws the content; other columns are painted
// as the style paints them.
class KtUiCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)>;

    explicit KtUiCellDelegate(QObject* parent = nullptr);

    // An empty painter hands the column back to the style.
    void setColumnPainter(int column, Painter painter);
    bool hasColumnPainter(int column) const { return painters_.count(column) != 0; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    std::map<int, Painter> painters_;
};
