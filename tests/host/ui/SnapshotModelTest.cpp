// The list basis: a model over a plain snapshot stays a correct Qt model through inserts,
// removals, changes, resets and sorting, tells views exactly which rows changed, and keeps
// the selection on its rows when the order changes.

#include "KtUiSnapshotModel.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_map>

namespace {

// A Qt-free core as a list window keeps one: rows in display order and an index by id.
struct FruitCore {
    // One row of the core; id is the key the model hands out through rowKey, so it must be unique
    // and stay with its row across sorts.
    struct Row {
        std::uint64_t id;
        std::string name;
        int weight;
    };
    // The model reads row i straight from here, so this order is the order a view sees.
    std::vector<Row> rows;
    // Goes stale after any change to rows, so each change must be followed by reindex before the
    // model asks rowOfKey.
    std::unordered_map<std::uint64_t, int> position;

    // Rebuilds from scratch; with a repeated id the later index would win.
    void reindex() {
        position.clear();
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            position[rows[i].id] = i;
    }
    // Column 0 sorts by name and 1 by weight; for any column above 1 rows stay untouched and false
    // is returned, which the model test expects to leave order and sort column as they were.
    bool sortBy(int column, bool ascending) {
        if (column > 1)
            return false;
        // A stable sort keeps rows with equal keys in their previous order. Descending is written
        // as b<a rather than !less so that equal rows compare false both ways, as the comparator
        // requires.
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            bool less = column == 0 ? a.name < b.name : a.weight < b.weight;
            bool greater = column == 0 ? b.name < a.name : b.weight < a.weight;
            return ascending ? less : greater;
        });
        // Positions moved, so the index is rebuilt before the model maps keys back to rows to
        // restore the selection.
        reindex();
        return true;
    }
};

// Answers the snapshot model's hooks from a FruitCore it only references, so the core must outlive
// the model.
class FruitModel : public KtUiSnapshotModel {
public:
    explicit FruitModel(FruitCore& core) : core_(core) {
        // Only Weight carries an alignment; Swatch has no data and is drawn by a delegate painter
        // in the delegate test.
        setColumns({{"Name"}, {"Weight", Qt::AlignRight | Qt::AlignVCenter}, {"Swatch"}});
    }

protected:
    int snapshotRowCount() const override { return static_cast<int>(core_.rows.size()); }
    // Answers only DisplayRole, yet the alignment test still finds right-aligned Weight cells, so
    // that role comes from the columns given to setColumns.
    QVariant cellData(int row, int column, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        // Indexes without a check, so row must lie in 0..snapshotRowCount()-1.
        const FruitCore::Row& r = core_.rows[row];
        if (column == 0)
            return QString::fromStdString(r.name);
        if (column == 1)
            return r.weight;
        return {};
    }
    // The id, not the row number, is the key, so a key still finds its row after a sort moved it.
    std::uint64_t rowKey(int row) const override { return core_.rows[row].id; }
    int rowOfKey(std::uint64_t key) const override {
        auto it = core_.position.find(key);
        // -1 marks a key no longer in the snapshot, as rowOf(10) expects after pear is removed.
        return it == core_.position.end() ? -1 : it->second;
    }
    // False from the core means the column was not sorted.
    bool sortSnapshot(int column, Qt::SortOrder order) override {
        return core_.sortBy(column, order == Qt::AscendingOrder);
    }

private:
    FruitCore& core_;
};

// Members are built in declaration order: core before the model that references it, and the tester
// after the model it watches.
struct SnapshotModelTest : ::testing::Test {
    void SetUp() override {
        // Ids 10 to 13 in this order: pear 180, apple 150, fig 50, lime 70.
        core.rows = {{10, "pear", 180}, {11, "apple", 150}, {12, "fig", 50}, {13, "lime", 70}};
        core.reindex();
    }
    // Reads column 0 through the model's index and data, so it shows the order a view would.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int r = 0; r < model.rowCount(); ++r)
            out.push_back(model.index(r, 0).data().toString().toStdString());
        return out;
    }
    FruitCore core;
    FruitModel model{core};
    // Fatal mode stops the test at the first broken model rule the tester finds.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(SnapshotModelTest, ChangedRowsAreSignalledAsRunsOfNeighbours) {
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
    // Six entries become rows 0, 1 and 3: 7 and -2 lie outside the four rows and are dropped, the
    // second 1 is a repeat, and 0,1 are neighbours while 3 is not, giving two signals each
    // spanning all three columns.
    model.rowsChanged({3, 0, 1, 1, 7, -2});
    ASSERT_EQ(spy.size(), 2);
    auto range = [&](int i) {
        auto tl = spy[i][0].value<QModelIndex>();
        auto br = spy[i][1].value<QModelIndex>();
        return std::vector<int>{tl.row(), tl.column(), br.row(), br.column()};
    };
    EXPECT_EQ(range(0), (std::vector<int>{0, 0, 1, 2}));
    EXPECT_EQ(range(1), (std::vector<int>{3, 0, 3, 2}));
}

TEST_F(SnapshotModelTest, InsertRemoveAndResetKeepTheModelConsistent) {
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // The core changes inside the callback; two rows at 1 push apple to row 3 and put plum (21) at
    // row 2.
    model.applyInsert(1, 2, [&] {
        core.rows.insert(core.rows.begin() + 1, {{20, "kiwi", 75}, {21, "plum", 60}});
        core.reindex();
    });
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"pear", "kiwi", "plum", "apple", "fig", "lime"}));
    EXPECT_EQ(model.rowOf(21), 2);

    // Removes pear and kiwi, the first two rows; pear's key 10 then finds no row.
    model.applyRemove(0, 2, [&] {
        core.rows.erase(core.rows.begin(), core.rows.begin() + 2);
        core.reindex();
    });
    EXPECT_EQ(names(), (std::vector<std::string>{"plum", "apple", "fig", "lime"}));
    EXPECT_EQ(model.rowOf(10), -1);

    // The weight-descending sort is remembered, so the reset's rows a 1, b 3, c 2 come out as b,
    // c, a.
    model.sort(1, Qt::DescendingOrder);
    model.applyReset([&] {
        core.rows = {{30, "a", 1}, {31, "b", 3}, {32, "c", 2}};
        core.reindex();
    });
    // A new snapshot comes in the order the user last chose.
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "c", "a"}));
}

TEST_F(SnapshotModelTest, SortingFollowsTheSelectionByKey) {
    QItemSelectionModel selection(&model);
    // Selects fig's whole row and makes apple's Weight cell current without selecting it.
    selection.select(model.index(model.rowOf(12), 0),
                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection.setCurrentIndex(model.index(model.rowOf(11), 1), QItemSelectionModel::NoUpdate);

    // By name fig moves from row 2 to 1 and apple from 1 to 0; selection and current cell follow
    // their keys, and the current cell keeps column 1.
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(names(), (std::vector<std::string>{"apple", "fig", "lime", "pear"}));
    EXPECT_EQ(model.sortColumn(), 0);
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows()[0].row(), model.rowOf(12));
    EXPECT_EQ(selection.currentIndex().row(), model.rowOf(11));
    EXPECT_EQ(selection.currentIndex().column(), 1);

    // By weight descending: pear 180, apple 150, lime 70, fig 50.
    model.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(names(), (std::vector<std::string>{"pear", "apple", "lime", "fig"}));
    EXPECT_EQ(selection.selectedRows()[0].data().toString(), "fig");

    // A column the core does not sort leaves order and sort state alone.
    model.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(names(), (std::vector<std::string>{"pear", "apple", "lime", "fig"}));
    EXPECT_EQ(model.sortColumn(), 1);
}

TEST_F(SnapshotModelTest, HeadersAndAlignmentComeFromTheColumns) {
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Weight");
    EXPECT_EQ(model.index(0, 1).data(Qt::TextAlignmentRole).toInt(),
              (Qt::AlignRight | Qt::AlignVCenter).toInt());
    // Section 5 lies past the three columns.
    EXPECT_FALSE(model.headerData(5, Qt::Horizontal).isValid());
    // The model is a flat list: no index has a parent and no row has children.
    EXPECT_FALSE(model.index(0, 0).parent().isValid());
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
}

TEST_F(SnapshotModelTest, TheDelegatePaintsOwnerDrawnColumnsOnly) {
    QTableView view;
    view.setModel(&model);
    KtUiCellDelegate delegate;
    std::vector<QModelIndex> painted;
    delegate.setColumnPainter(
        2, [&](QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) {
            painted.push_back(index);
            // Inset by 2 pixels so the cell centre is red whatever the grid line does.
            p->fillRect(option.rect.adjusted(2, 2, -2, -2), Qt::red);
        });
    view.setItemDelegate(&delegate);
    view.resize(400, 200);

    QImage image(view.size(), QImage::Format_ARGB32);
    view.render(&image);
    ASSERT_FALSE(painted.empty());
    for (const QModelIndex& i : painted)
        EXPECT_EQ(i.column(), 2);
    // visualRect is in viewport coordinates; shifting by the viewport's position puts it in the
    // coordinates of the image rendered from the whole view.
    QRect cell = view.visualRect(model.index(0, 2)).translated(view.viewport()->pos());
    EXPECT_EQ(image.pixelColor(cell.center()), QColor(Qt::red));

    // Taking the painter away hands the column back to the style.
    delegate.setColumnPainter(2, nullptr);
    painted.clear();
    view.render(&image);
    EXPECT_TRUE(painted.empty());
    EXPECT_FALSE(delegate.hasColumnPainter(2));
}

} // namespace
