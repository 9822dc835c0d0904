#include "layers/QmLayerSortOrder.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

// ---- QmLayerSortOrder ------------------------------------------------------------------

namespace {

// Places rows by dense ranks (0 .. top), keeping the order they come in among rows of one
// rank; the direction turns the ranks round, never the rows of one rank.
std::vector<std::uint32_t> placeByRanks(const std::vector<std::uint32_t>& rows,
                                        const std::vector<std::uint32_t>& rank, bool ascending) {
    std::uint32_t top = 0;
    for (std::uint32_t r : rank)
        top = std::max(top, r);
    std::vector<std::uint32_t> start(rows.empty() ? 0 : std::size_t{top} + 2, 0);
    for (std::uint32_t row : rows)
        ++start[(ascending ? rank[row] : top - rank[row]) + 1];
    for (std::size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    std::vector<std::uint32_t> placed(rows.size());
    for (std::uint32_t row : rows)
        placed[start[ascending ? rank[row] : top - rank[row]]++] = row;
    return placed;
}

// Dense ranks of values: equal values share a rank, a smaller value has a smaller rank. A
// column holds few distinct values (colours, lineweights), so those alone are sorted.
std::vector<std::uint32_t> denseRanks(const std::vector<std::uint32_t>& values) {
    std::unordered_map<std::uint32_t, std::uint32_t> rankOf;
    for (std::uint32_t v : values)
        rankOf.emplace(v, 0);
    std::vector<std::uint32_t> distinct;
    distinct.reserve(rankOf.size());
    for (const auto& [v, unused] : rankOf)
        distinct.push_back(v);
    std::sort(distinct.begin(), distinct.end());
    for (std::size_t k = 0; k < distinct.size(); ++k)
        rankOf[distinct[k]] = static_cast<std::uint32_t>(k);
    std::vector<std::uint32_t> rank(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        rank[i] = rankOf[values[i]];
    return rank;
}

} // namespace

QmLayerSortOrder::QmLayerSortOrder() = default;
QmLayerSortOrder::~QmLayerSortOrder() = default;

bool QmLayerSortOrder::isStateColumn(int column) const {
    using namespace QmLayerColumn;
    switch (column) {
    case kStatus:
    case kOn:
    case kFreeze:
    case kLock:
    case kPlot:
    case kNewVpFreeze:
        return true;
    case kExtra11:
    case kExtra12:
        return column != descriptionColumn_;
    default:
        return false;
    }
}

std::vector<std::string_view> QmLayerSortOrder::names(const QmLayerSortSource& source) {
    std::vector<std::string_view> names(source.rowCount());
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = source.name(i);
    return names;
}

void QmLayerSortOrder::ensureNameRanks(const QmLayerSortSource& source) {
    if (!nameRankValid_ || nameRank_.size() != source.rowCount()) {
        nameRank_ = ktutNameSortRanks(names(source), collation_);
        nameRankValid_ = true;
    }
}

void QmLayerSortOrder::ensureCollationRanks(const QmLayerSortSource& source) {
    if (!collationRankValid_ || collationRank_.size() != source.rowCount()) {
        collationRank_ = ktutNameCollationRanks(names(source), collation_);
        collationRankValid_ = true;
    }
}

std::vector<std::uint32_t> QmLayerSortOrder::textRanks(const QmLayerSortSource& source, int column,
                                                       const KtUtNameCollation& coll) {
    const std::size_t n = source.rowCount();
    std::vector<std::string_view> texts(n);
    for (std::size_t i = 0; i < n; ++i)
        texts[i] = column == QmLayerColumn::kLineType    ? source.linetype(i)
                   : column == QmLayerColumn::kPlotStyle ? source.plotStyle(i)
                                                         : source.description(i);
    // Linetypes compare without regard to case; plot styles and descriptions with it.
    return ktutCollationRanks(texts, column != QmLayerColumn::kLineType, coll);
}

std::vector<std::uint32_t> QmLayerSortOrder::sorted(const QmLayerSortSource& source, int column,
                                                    bool ascending) {
    using namespace QmLayerColumn;
    const std::size_t n = source.rowCount();
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    if (column < 0 || column >= kCount)
        return order;
    // The name column's order holds its own fallback; the others fall back to the names.
    if (column == kName) {
        ensureNameRanks(source);
        // The name ranks are dense and hold the whole order: the rows are placed by
        // counting, rows of one rank in their present order either way.
        return placeByRanks(order, nameRank_, ascending);
    }
    // The rows by the names' collation, then, keeping that order among equals, by the
    // column's own value: both by counting over dense ranks.
    std::vector<std::uint32_t> primary(n);
    const bool byText = column == kLineType || column == kPlotStyle ||
                        ((column == kExtra11 || column == kExtra12) && !isStateColumn(column));
    if (byText) {
        // The texts are collated beside the names, with a collator of their own.
        constexpr std::size_t kBesideFrom = 32768;
        const bool beside = !collationRankValid_ && n >= kBesideFrom;
        ktutBothAtOnce(
            beside, [&] { ensureCollationRanks(source); },
            [&] {
                if (!beside) {
                    primary = textRanks(source, column, collation_);
                    return;
                }
                const KtUtNameCollation own;
                primary = textRanks(source, column, own);
            });
    } else {
        ensureCollationRanks(source);
        for (std::size_t i = 0; i < n; ++i)
            primary[i] = column == kColor ? source.paintColor(i)
                         : column == kLineWeight
                             ? static_cast<std::uint32_t>(source.lineweight(i)) ^ 0x80000000u
                             : (source.state(i, column) ? 1u : 0u);
        primary = denseRanks(primary);
    }
    return placeByRanks(placeByRanks(order, collationRank_, ascending), primary, ascending);
}

int QmLayerSortOrder::compareRows(const QmLayerSortSource& source, std::size_t a, std::size_t b,
                                  int column) const {
    using namespace QmLayerColumn;
    if (column < 0 || column >= kCount)
        return 0;
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    int c = 0;
    if (column == kName)
        c = ktutCompareNaturalNames(source.name(a), source.name(b), collation_);
    else if (column == kColor)
        c = sign(source.paintColor(a), source.paintColor(b));
    else if (column == kLineWeight)
        c = sign(source.lineweight(a), source.lineweight(b));
    else if (column == kLineType)
        c = collation_.compare(source.linetype(a), source.linetype(b), false);
    else if (column == kPlotStyle)
        c = collation_.compare(source.plotStyle(a), source.plotStyle(b), true);
    else if (!isStateColumn(column))
        c = collation_.compare(source.description(a), source.description(b), true);
    else
        c = sign(source.state(a, column), source.state(b, column));
    return c != 0 ? c : collation_.compare(source.name(a), source.name(b), false);
}

void QmLayerSortOrder::reordered(const std::vector<std::uint32_t>& order) {
    auto follow = [&](std::vector<std::uint32_t>& ranks, bool& valid) {
        if (!valid || ranks.size() != order.size()) {
            valid = false;
            return;
        }
        std::vector<std::uint32_t> moved(order.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            moved[i] = ranks[order[i]];
        ranks = std::move(moved);
    };
    follow(nameRank_, nameRankValid_);
    follow(collationRank_, collationRankValid_);
}
