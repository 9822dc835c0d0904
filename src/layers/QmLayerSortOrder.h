#pragma once

#include "KtUtNameOrder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The orders of the layer list: the natural name order, the primary comparison of every
// column and the fallback to the names by collation. Everything here reads cached values
// only; no record is opened while sorting.

// The fixed column identifiers of the layer list; an id is also the column's sub-item index.
// 11 and 12 are the current-viewport freeze and the description columns, in whichever order
// the column set gives them.
namespace QmLayerColumn {
inline constexpr int kStatus = 0;
inline constexpr int kName = 1;
inline constexpr int kOn = 2;
inline constexpr int kFreeze = 3;
inline constexpr int kLock = 4;
inline constexpr int kColor = 5;
inline constexpr int kLineType = 6;
inline constexpr int kLineWeight = 7;
inline constexpr int kPlotStyle = 8;
inline constexpr int kPlot = 9;
inline constexpr int kNewVpFreeze = 10;
inline constexpr int kExtra11 = 11;
inline constexpr int kExtra12 = 12;
inline constexpr int kCount = 13;
} // namespace QmLayerColumn

// What a sort reads of the rows: their cached values by row and column id.
class QmLayerSortSource {
public:
    virtual ~QmLayerSortSource() = default;
    virtual std::size_t rowCount() const = 0;
    virtual std::string_view name(std::size_t row) const = 0;
    // The state of an icon column as a truth value (in use, on, frozen, locked, plottable,
    // set for new viewports, frozen in the current viewport).
    virtual bool state(std::size_t row, int column) const = 0;
    // The colour's paint value (index colours below every true colour).
    virtual std::uint32_t paintColor(std::size_t row) const = 0;
    virtual std::string_view linetype(std::size_t row) const = 0;
    virtual int lineweight(std::size_t row) const = 0;
    virtual std::string_view plotStyle(std::size_t row) const = 0;
    virtual std::string_view description(std::size_t row) const = 0;
};

// Sorts the rows of a source by a column and direction. The name orders are computed once
// and kept until the rows or their names change (invalidate), so that sorting again, by any
// column, compares integers only.
class QmLayerSortOrder {
public:
    QmLayerSortOrder();
    ~QmLayerSortOrder();

    // Which of 11 and 12 is the description column (the other is the viewport freeze).
    void setDescriptionColumn(int column) { descriptionColumn_ = column; }
    int descriptionColumn() const { return descriptionColumn_; }
    // Whether the column sorts by a state, false before true (the icon columns).
    bool isStateColumn(int column) const;

    // The source's rows, or their names, changed: the name orders are computed again.
    void invalidate() { nameRankValid_ = collationRankValid_ = false; }

    // The source's row indexes in the order of the column and direction: the column's
    // primary comparison, then the names by case-insensitive collation, the direction
    // applying to both. An unknown column gives the rows as they stand.
    std::vector<std::uint32_t> sorted(const QmLayerSortSource& source, int column, bool ascending);

    // <0, 0 or >0: how two rows of the source stand in the column's ascending order, as
    // sorted() would place them (rows that compare 0 keep their order). Compares the two
    // rows alone: meant for placing a few rows into a sorted list.
    int compareRows(const QmLayerSortSource& source, std::size_t a, std::size_t b,
                    int column) const;

    // The caller put its rows in this order (one of sorted's results): the name orders kept
    // for the rows follow them, so the next sort needs no new collation.
    void reordered(const std::vector<std::uint32_t>& order);

    const KtUtNameCollation& collation() const { return collation_; }

private:
    static std::vector<std::string_view> names(const QmLayerSortSource& source);
    void ensureNameRanks(const QmLayerSortSource& source);
    void ensureCollationRanks(const QmLayerSortSource& source);
    static std::vector<std::uint32_t> textRanks(const QmLayerSortSource& source, int column,
                                                const KtUtNameCollation& coll);

    KtUtNameCollation collation_;
    int descriptionColumn_ = QmLayerColumn::kExtra12;
    // Each row's place in the name column's order (natural, then collation) and in the
    // names' collation alone (the other columns' fallback); made when first needed.
    bool nameRankValid_ = false;
    bool collationRankValid_ = false;
    std::vector<std::uint32_t> nameRank_;
    std::vector<std::uint32_t> collationRank_;
};
