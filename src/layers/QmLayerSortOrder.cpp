#include "layers/QmLayerSortOrder.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace {

std::u16string toUtf16(std::string_view text) {
    std::u16string out(text.size(), u'\0');
    std::int32_t length = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()),
                         static_cast<std::int32_t>(out.size()), &length, text.data(),
                         static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &err);
    out.resize(U_SUCCESS(err) ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        out.push_back(c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c));
    }
    return out;
}

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// Ranks from a sorted index order: neighbours that compare equal share a rank.
template <class Equal>
std::vector<std::uint32_t> ranksOf(const std::vector<std::uint32_t>& order, Equal equal) {
    std::vector<std::uint32_t> rank(order.size());
    std::uint32_t r = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && !equal(order[k - 1], order[k]))
            ++r;
        rank[order[k]] = r;
    }
    return rank;
}

// A name prepared for the natural order: each character's collation rank, with ASCII digits
// marked and carrying their value, so that comparing two names touches no collator.
constexpr std::uint32_t kDigitFlag = 0x80000000u;
constexpr int kDigitShift = 24;
constexpr std::uint32_t kRankMask = 0x00FFFFFFu;

bool isDigitEntry(std::uint32_t e) {
    return (e & kDigitFlag) != 0;
}
std::uint32_t digitOf(std::uint32_t e) {
    return (e >> kDigitShift) & 0xF;
}

struct PreparedName {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// The walk of the natural order over prepared names (see qmCompareNaturalNames).
int compareEntries(const std::uint32_t* a, std::size_t na, const std::uint32_t* b, std::size_t nb) {
    std::size_t i = 0, j = 0;
    while (i < na && j < nb) {
        if (isDigitEntry(a[i]) && isDigitEntry(b[j])) {
            std::size_t ia = i, jb = j;
            while (ia < na && isDigitEntry(a[ia]))
                ++ia;
            while (jb < nb && isDigitEntry(b[jb]))
                ++jb;
            // As numbers: without leading zeros, the longer run is the larger number, and
            // runs of one length compare digit by digit. No run is too long for this.
            std::size_t sa = i, sb = j;
            while (sa < ia && digitOf(a[sa]) == 0)
                ++sa;
            while (sb < jb && digitOf(b[sb]) == 0)
                ++sb;
            if (ia - sa != jb - sb)
                return ia - sa < jb - sb ? -1 : 1;
            for (std::size_t k = 0; sa + k < ia; ++k)
                if (digitOf(a[sa + k]) != digitOf(b[sb + k]))
                    return digitOf(a[sa + k]) < digitOf(b[sb + k]) ? -1 : 1;
            // Equal numbers: the runs by collation, where digits order by value and a run
            // that is a prefix of the other comes first ("01" before "1", "0" before "00").
            const std::size_t la = ia - i, lb = jb - j;
            for (std::size_t k = 0; k < std::min(la, lb); ++k)
                if (digitOf(a[i + k]) != digitOf(b[j + k]))
                    return digitOf(a[i + k]) < digitOf(b[j + k]) ? -1 : 1;
            if (la != lb)
                return la < lb ? -1 : 1;
            i = ia;
            j = jb;
            continue;
        }
        const std::uint32_t ra = a[i] & kRankMask, rb = b[j] & kRankMask;
        if (ra != rb)
            return ra < rb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return 0;
}

// Prepares names for the natural order: the distinct characters are ranked once by the
// case-insensitive collation, then every name becomes its characters' ranks.
class PreparedNames {
public:
    PreparedNames(const std::vector<std::string_view>& names, const QmNameCollation& coll) {
        std::vector<std::vector<char32_t>> decoded;
        decoded.reserve(names.size());
        std::unordered_map<char32_t, std::uint32_t> rankOf;
        for (std::string_view name : names) {
            decoded.push_back(codePoints(name));
            for (char32_t c : decoded.back())
                rankOf.emplace(c, 0);
        }
        rankCharacters(rankOf, coll);
        names_.reserve(names.size());
        for (const auto& chars : decoded) {
            PreparedName p{static_cast<std::uint32_t>(entries_.size()),
                           static_cast<std::uint32_t>(chars.size())};
            for (char32_t c : chars) {
                std::uint32_t e = rankOf[c];
                if (isDigit(c))
                    e |= kDigitFlag | (static_cast<std::uint32_t>(c - U'0') << kDigitShift);
                entries_.push_back(e);
            }
            names_.push_back(p);
        }
    }

    int compare(std::size_t a, std::size_t b) const {
        const PreparedName& pa = names_[a];
        const PreparedName& pb = names_[b];
        return compareEntries(entries_.data() + pa.offset, pa.length, entries_.data() + pb.offset,
                              pb.length);
    }

private:
    static void rankCharacters(std::unordered_map<char32_t, std::uint32_t>& rankOf,
                               const QmNameCollation& coll) {
        std::vector<std::string> texts;
        texts.reserve(rankOf.size());
        for (const auto& [c, rank] : rankOf) {
            char buf[U8_MAX_LENGTH];
            std::int32_t n = 0;
            UBool error = false;
            U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, U8_MAX_LENGTH,
                      static_cast<UChar32>(c), error);
            texts.emplace_back(buf, error ? 0 : static_cast<std::size_t>(n));
        }
        std::vector<std::string_view> views(texts.begin(), texts.end());
        const std::vector<std::uint32_t> ranks = qmCollationRanks(views, false, coll);
        std::size_t k = 0;
        for (auto& [c, rank] : rankOf)
            rank = ranks[k++];
    }

    std::vector<std::uint32_t> entries_;
    std::vector<PreparedName> names_;
};

} // namespace

// ---- QmNameCollation ---------------------------------------------------------------------

struct QmNameCollation::Collators {
    UCollator* noCase = nullptr;
    UCollator* withCase = nullptr;
    ~Collators() {
        if (noCase)
            ucol_close(noCase);
        if (withCase)
            ucol_close(withCase);
    }
};

namespace {

// The collation of the user's locale as the environment names it. The C and POSIX locales
// collate by code point, upper case before all lower case, which is no order for names
// that compare without regard to case: they get the root collation instead.
const char* userCollationLocale() {
    const char* locale = uloc_getDefault();
    return !locale || std::strcmp(locale, "en_US_POSIX") == 0 ? "" : locale;
}

} // namespace

QmNameCollation::QmNameCollation() : c_(std::make_unique<Collators>()) {
    const char* locale = userCollationLocale();
    UErrorCode err = U_ZERO_ERROR;
    c_->noCase = ucol_open(locale, &err);
    if (U_FAILURE(err)) {
        c_->noCase = nullptr;
        return;
    }
    ucol_setStrength(c_->noCase, UCOL_SECONDARY);
    err = U_ZERO_ERROR;
    c_->withCase = ucol_open(locale, &err);
    if (U_FAILURE(err))
        c_->withCase = nullptr;
}

QmNameCollation::~QmNameCollation() = default;

int QmNameCollation::compare(std::string_view a, std::string_view b, bool caseSensitive) const {
    UCollator* coll = caseSensitive ? c_->withCase : c_->noCase;
    if (!coll) {
        const int r = a.compare(b);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    UErrorCode err = U_ZERO_ERROR;
    const UCollationResult r =
        ucol_strcollUTF8(coll, a.data(), static_cast<std::int32_t>(a.size()), b.data(),
                         static_cast<std::int32_t>(b.size()), &err);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

std::string QmNameCollation::sortKey(std::string_view text, bool caseSensitive) const {
    UCollator* coll = caseSensitive ? c_->withCase : c_->noCase;
    if (!coll)
        return std::string(text);
    const std::u16string u = toUtf16(text);
    const auto* chars = reinterpret_cast<const UChar*>(u.data());
    const auto length = static_cast<std::int32_t>(u.size());
    std::string key(u.size() * 4 + 16, '\0');
    std::int32_t n =
        ucol_getSortKey(coll, chars, length, reinterpret_cast<std::uint8_t*>(key.data()),
                        static_cast<std::int32_t>(key.size()));
    if (n > static_cast<std::int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(n));
        n = ucol_getSortKey(coll, chars, length, reinterpret_cast<std::uint8_t*>(key.data()), n);
    }
    // The key ends in a zero byte that adds nothing to the order.
    key.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    return key;
}

// ---- Orders ---------------------------------------------------------------------------

int qmCompareNaturalNames(std::string_view a, std::string_view b, const QmNameCollation& coll) {
    const PreparedNames prepared({a, b}, coll);
    return prepared.compare(0, 1);
}

std::vector<std::uint32_t> qmNaturalNameRanks(const std::vector<std::string_view>& names,
                                              const QmNameCollation& coll) {
    const PreparedNames prepared(names, coll);
    std::vector<std::uint32_t> order(names.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return prepared.compare(a, b) < 0; });
    return ranksOf(order,
                   [&](std::uint32_t a, std::uint32_t b) { return prepared.compare(a, b) == 0; });
}

std::vector<std::uint32_t> qmCollationRanks(const std::vector<std::string_view>& texts,
                                            bool caseSensitive, const QmNameCollation& coll) {
    // Keys are made once for each distinct text: a column holds few linetypes and plot
    // styles, and many descriptions are empty.
    std::unordered_map<std::string_view, std::uint32_t> distinct;
    std::vector<std::uint32_t> slot(texts.size());
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto [it, added] = distinct.emplace(texts[i], static_cast<std::uint32_t>(keys.size()));
        if (added)
            keys.push_back(coll.sortKey(texts[i], caseSensitive));
        slot[i] = it->second;
    }
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    const std::vector<std::uint32_t> keyRank =
        ranksOf(order, [&](std::uint32_t a, std::uint32_t b) { return keys[a] == keys[b]; });
    std::vector<std::uint32_t> rank(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        rank[i] = keyRank[slot[i]];
    return rank;
}

// ---- QmLayerSortOrder ------------------------------------------------------------------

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

void QmLayerSortOrder::ensureNameRanks(const QmLayerSortSource& source) {
    const std::size_t n = source.rowCount();
    if (namesValid_ && naturalRank_.size() == n)
        return;
    std::vector<std::string_view> names(n);
    for (std::size_t i = 0; i < n; ++i)
        names[i] = source.name(i);
    naturalRank_ = qmNaturalNameRanks(names, collation_);
    collationRank_ = qmCollationRanks(names, false, collation_);
    namesValid_ = true;
}

std::vector<std::uint32_t> QmLayerSortOrder::textRanks(const QmLayerSortSource& source,
                                                       int column) const {
    const std::size_t n = source.rowCount();
    std::vector<std::string_view> texts(n);
    for (std::size_t i = 0; i < n; ++i)
        texts[i] = column == QmLayerColumn::kLineType    ? source.linetype(i)
                   : column == QmLayerColumn::kPlotStyle ? source.plotStyle(i)
                                                         : source.description(i);
    // Linetypes compare without regard to case; plot styles and descriptions with it.
    return qmCollationRanks(texts, column != QmLayerColumn::kLineType, collation_);
}

std::vector<std::uint32_t> QmLayerSortOrder::sorted(const QmLayerSortSource& source, int column,
                                                    bool ascending) {
    using namespace QmLayerColumn;
    const std::size_t n = source.rowCount();
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    if (column < 0 || column >= kCount)
        return order;
    ensureNameRanks(source);

    // One 64-bit key per row: the primary value above, the name's collation rank below.
    std::vector<std::uint32_t> text;
    const bool byText = column == kLineType || column == kPlotStyle ||
                        ((column == kExtra11 || column == kExtra12) && !isStateColumn(column));
    if (byText)
        text = textRanks(source, column);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t primary = 0;
        if (column == kName)
            primary = naturalRank_[i];
        else if (column == kColor)
            primary = source.paintColor(i);
        else if (column == kLineWeight)
            primary = static_cast<std::uint32_t>(source.lineweight(i)) ^ 0x80000000u;
        else if (byText)
            primary = text[i];
        else
            primary = source.state(i, column) ? 1 : 0;
        keyed[i] = {(std::uint64_t{primary} << 32) | collationRank_[i],
                    static_cast<std::uint32_t>(i)};
    }
    // Rows equal in both keep their order, whichever the direction.
    if (ascending)
        std::sort(keyed.begin(), keyed.end());
    else
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
    for (std::size_t i = 0; i < n; ++i)
        order[i] = keyed[i].second;
    return order;
}

void QmLayerSortOrder::reordered(const std::vector<std::uint32_t>& order) {
    if (!namesValid_ || order.size() != naturalRank_.size())
        return;
    std::vector<std::uint32_t> natural(order.size()), collation(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        natural[i] = naturalRank_[order[i]];
        collation[i] = collationRank_[order[i]];
    }
    naturalRank_ = std::move(natural);
    collationRank_ = std::move(collation);
}
