/*
 * Checks the order the layer list's sorter gives for each column over a plain in-memory row
 * source. The name column sorts naturally, every other column sorts by its own value and then by
 * name, and descending reverses both keys. Rows adapts a vector of Row to QmLayerSortSource, and
 * namesIn turns the index vector that sorted returns back into names. Tests that change names or
 * direction call invalidate before sorting again.
 */
#include "layers/QmLayerSortOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace QmLayerColumn;

// One layer's sortable values. The defaults give a red index colour, thawed, Continuous and
// Normal, so each test sets only the fields it compares.
struct Row {
    std::string name;
    std::uint32_t paint = 0x000000FF;
    bool frozen = false;
    std::string linetype = "Continuous";
    int lineweight = -3;
    std::string plotStyle = "Normal";
    std::string description;
};

class Rows : public QmLayerSortSource {
public:
    explicit Rows(std::vector<Row> rows) : rows_(std::move(rows)) {}
    std::size_t rowCount() const override { return rows_.size(); }
    std::string_view name(std::size_t r) const override { return rows_[r].name; }
    // Only the freeze column reports a state, so every other state column reads false for every
    // row and sorts by name alone.
    bool state(std::size_t r, int column) const override {
        return column == kFreeze && rows_[r].frozen;
    }
    std::uint32_t paintColor(std::size_t r) const override { return rows_[r].paint; }
    std::string_view linetype(std::size_t r) const override { return rows_[r].linetype; }
    int lineweight(std::size_t r) const override { return rows_[r].lineweight; }
    std::string_view plotStyle(std::size_t r) const override { return rows_[r].plotStyle; }
    std::string_view description(std::size_t r) const override { return rows_[r].description; }

    // Maps the row indexes that sorted returns to their names in that order, so each expectation
    // reads as a list of names.
    std::vector<std::string> namesIn(const std::vector<std::uint32_t>& order) const {
        std::vector<std::string> out;
        for (std::uint32_t i : order)
            out.push_back(rows_[i].name);
        return out;
    }

private:
    std::vector<Row> rows_;
};

TEST(LayerSortOrder, NameColumnSortsNaturallyAndBreaksTiesByCaseInsensitiveCollation) {
    // Natural order matters here: Layer10 follows Layer2 because the digits compare as numbers.
    // A01 and A1 differ only by a leading zero, and layer2 and Layer2 keep the same relative order
    // in both directions.
    Rows rows({{"Layer10"}, {"layer2"}, {"A1"}, {"A01"}, {"b"}, {"a"}, {"Layer2"}});
    QmLayerSortOrder order;
    EXPECT_EQ(rows.namesIn(order.sorted(rows, kName, true)),
              (std::vector<std::string>{"a", "A01", "A1", "b", "layer2", "Layer2", "Layer10"}));
    // Descending reverses the primary key and the fallback alike.
    EXPECT_EQ(rows.namesIn(order.sorted(rows, kName, false)),
              (std::vector<std::string>{"Layer10", "layer2", "Layer2", "b", "A1", "A01", "a"}));
}

// Large enough that the texts are collated beside the names: each neighbour in the result
// is in order by the text, then by the name, either way round.
TEST(LayerSortOrder, LargeTextColumnsSortByTextThenNameInBothDirections) {
    // Names are multiples of 7919 modulo 30011, with the prefix case alternating between odd and
    // even rows. For example, row 3 is L-23757. Many rows share one of the seven texts, so ties
    // must fall through to the name.
    std::vector<Row> r(40000);
    const char* texts[] = {"roof", "Roof", "wall", "Wall 2", "wall 10", "", "\u00e9tage"};
    for (std::size_t i = 0; i < r.size(); ++i) {
        r[i].name = (i % 2 ? "L-" : "l-") + std::to_string((i * 7919) % 30011);
        r[i].description = texts[(i * 31) % 7];
    }
    Rows rows(r);
    QmLayerSortOrder order;
    // Taken from the sorter itself, so the neighbour check below applies the same rules: the text
    // is compared with the flag true and the name with it false.
    const KtUtNameCollation& coll = order.collation();
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        // Cleared before each direction, so the descending pass starts from the same state as the
        // ascending one.
        order.invalidate();
        const std::vector<std::uint32_t> sorted = order.sorted(rows, kExtra12, ascending);
        ASSERT_EQ(sorted.size(), r.size());
        // Checking only neighbouring pairs suffices for a sorted sequence. Each pair must compare
        // less than or equal, with the sign flipped when descending.
        for (std::size_t k = 1; k < sorted.size(); ++k) {
            const Row& a = r[sorted[k - 1]];
            const Row& b = r[sorted[k]];
            int c = coll.compare(a.description, b.description, true);
            if (c == 0)
                c = coll.compare(a.name, b.name, false);
            ASSERT_LE(ascending ? c : -c, 0)
                << a.description << " " << a.name << " / " << b.description << " " << b.name;
        }
    }
}

TEST(LayerSortOrder, EveryColumnSortsByItsPrimaryValueThenByName) {
    // These are the paint values qmColorToPaintValue gives for index 1 and index 5 in the colour
    // tests.
    const std::uint32_t red = 0x000000FF, blue = 0x00FF0000;
    const std::uint32_t trueRed = 0x02000000 + 0xFF; // true colours sort after every index
    std::vector<Row> r(5);
    // Every field differs across rows, so each column yields its own order. For lineweight, the
    // values -3, -1, 0, 25 and 211 put A, d, C, E, b in that order.
    r[0] = {"E", trueRed, true, "DASHED", 25, "Style2", "roof"};
    r[1] = {"d", blue, false, "continuous", -1, "style2", "Roof"};
    r[2] = {"C", red, true, "Dashed", 0, "Normal", ""};
    r[3] = {"b", blue, false, "Continuous", 211, "Style2", "roof"};
    r[4] = {"A", red, false, "Hidden", -3, "Normal", "wall"};
    Rows rows(r);
    QmLayerSortOrder order;
    // With the description moved to column 11, column 12 becomes a state column that is false for
    // all rows.
    order.setDescriptionColumn(kExtra11);
    using Names = std::vector<std::string>;
    struct Case {
        int column;
        bool ascending;
        Names expected;
    };
    // In the description case, the empty text comes first (C). Next come the lower-case roof rows
    // by name (b, E), then Roof (d), then wall (A). So case separates roof from Roof, while the
    // line type case ignores it.
    const Case cases[] = {
        // Same colour index: by name, in the sort direction.
        {kColor, true, {"A", "C", "b", "d", "E"}},      {kColor, false, {"E", "d", "b", "C", "A"}},
        {kFreeze, true, {"A", "b", "d", "C", "E"}},     {kFreeze, false, {"E", "C", "d", "b", "A"}},
        {kLineType, true, {"b", "d", "C", "E", "A"}},   // without regard to case
        {kLineWeight, true, {"A", "d", "C", "E", "b"}}, // as signed numbers
        {kPlotStyle, true, {"A", "C", "d", "b", "E"}},  // with regard to case
        {kExtra11, true, {"C", "b", "E", "d", "A"}},    // the description column
        {kExtra12, true, {"A", "b", "C", "d", "E"}},    // the viewport freeze: all false
    };
    for (const Case& c : cases)
        EXPECT_EQ(rows.namesIn(order.sorted(rows, c.column, c.ascending)), c.expected)
            << "column " << c.column << (c.ascending ? " ascending" : " descending");
}

// Sorts, renames row 0 from B to 0, then sorts a new source after invalidate. The expected order
// follows only from the new names.
TEST(LayerSortOrder, NameOrdersFollowRenamedRowsOnceInvalidated) {
    std::vector<Row> r = {{"B"}, {"A"}};
    Rows before(r);
    QmLayerSortOrder order;
    EXPECT_EQ(before.namesIn(order.sorted(before, kName, true)),
              (std::vector<std::string>{"A", "B"}));
    r[0].name = "0";
    Rows after(r);
    order.invalidate();
    EXPECT_EQ(after.namesIn(order.sorted(after, kName, true)),
              (std::vector<std::string>{"0", "A"}));
}

} // namespace
