// Orders of names: the natural order against pairwise comparison, for small sets with
// their edge cases and for sets large enough to be sorted on two threads.

#include "KtUtNameOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

TEST(NameOrder, NaturalNameOrderComparesDigitRunsAsNumbersAndTheRestByCollation) {
    KtUtNameCollation coll;
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"Layer2", "Layer10", -1},
        {"A01", "A1", -1}, // equal numbers: the runs by collation
        {"A1", "A01", 1},
        {"a", "B", -1}, // without regard to case
        {"B", "a", 1},
        {"wall", "WALL", 0}, // the fallback tells these apart
        {"A1a", "A01b", 1},  // the runs' collation decides before any later character
        {"Layer", "Layer1", -1},
        {"x9", "x10y", -1},
        {"1", "a", -1}, // a digit against a letter: single characters by collation
        {"L18446744073709551616", "L18446744073709551615", 1}, // past 64 bits
        {"L99999999999999999999", "L100000000000000000000", -1},
        {"", "", 0},
        {"", "a", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ktutCompareNaturalNames(c.a, c.b, coll), c.expected) << c.a << " / " << c.b;
}

int sign(long v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The orders computed for a whole set of names (byte keys where the characters allow) agree
// with comparing the names two at a time.
TEST(NameOrder, OrdersOfAWholeSetAgreeWithPairwiseComparison) {
    KtUtNameCollation coll;
    const std::vector<std::string_view> plain = {
        "A-WALL-017", "a-wall-17", "A-WALL-0017", "A-WALL-170", "a wall", "A_WALL", "A.WALL",
        "a-Wall-1x", "Layer 9", "Layer 10", "layer 10", "0", "00", "007", "7", "x", "X1y", "x01Y",
        "x1", "", "L~1",
        // Names alike in their first 24 bytes and more.
        "S-SITE-UTILITIES-STORMWATER-10", "S-SITE-UTILITIES-STORMWATER-9",
        "s-site-utilities-stormwater-9", "S-SITE-UTILITIES-STORMWATER-9x",
        "S-SITE-UTILITIES-STORMWATER"};
    std::vector<std::string_view> accented = plain;
    accented.insert(accented.end(), {"\u00c6ble", "ebene", "\u00e9b\u00e8ne", "Zebra"});
    using Names = std::vector<std::string_view>;
    for (const Names* names : {&plain, const_cast<const Names*>(&accented)}) {
        const std::vector<std::uint32_t> natural = ktutNaturalNameRanks(*names, coll);
        const std::vector<std::uint32_t> collated = ktutNameCollationRanks(*names, coll);
        for (std::size_t i = 0; i < names->size(); ++i)
            for (std::size_t j = 0; j < names->size(); ++j) {
                const std::string_view a = (*names)[i], b = (*names)[j];
                EXPECT_EQ(sign(static_cast<long>(natural[i]) - static_cast<long>(natural[j])),
                          ktutCompareNaturalNames(a, b, coll))
                    << a << " / " << b;
                EXPECT_EQ(sign(static_cast<long>(collated[i]) - static_cast<long>(collated[j])),
                          coll.compare(a, b, false))
                    << a << " / " << b;
            }
    }
}

// Sets large enough to be sorted in two halves at once: neighbours in the order compare as
// their ranks say.
TEST(NameOrder, LargeSetsAreOrderedAsPairsCompare) {
    KtUtNameCollation coll;
    std::vector<std::string> owned;
    const char* stems[] = {"A-WALL-", "a-wall-", "E-DUCT-DEMO-", "Layer ", "layer", "X"};
    for (int i = 0; i < 40000; ++i)
        owned.push_back(stems[(i * 7) % 6] + std::to_string((i * 7919) % 5003) +
                        (i % 3 ? "" : "b"));
    const std::vector<std::string_view> names(owned.begin(), owned.end());
    struct Order {
        std::vector<std::uint32_t> ranks;
        std::function<int(std::string_view, std::string_view)> compare;
    };
    const Order orders[] = {
        {ktutNaturalNameRanks(names, coll),
         [&](std::string_view a, std::string_view b) {
             return ktutCompareNaturalNames(a, b, coll);
         }},
        {ktutNameCollationRanks(names, coll),
         [&](std::string_view a, std::string_view b) { return coll.compare(a, b, false); }},
    };
    for (const Order& order : orders) {
        std::vector<std::uint32_t> byRank(names.size());
        std::iota(byRank.begin(), byRank.end(), 0u);
        std::sort(byRank.begin(), byRank.end(), [&](std::uint32_t a, std::uint32_t b) {
            return order.ranks[a] < order.ranks[b];
        });
        for (std::size_t k = 1; k < byRank.size(); ++k) {
            const std::uint32_t a = byRank[k - 1], b = byRank[k];
            ASSERT_EQ(order.compare(names[a], names[b]), order.ranks[a] == order.ranks[b] ? 0 : -1)
                << names[a] << " / " << names[b];
        }
    }
}

} // namespace
