#include "KtUtNameOrder.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <system_error>
#include <thread>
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

// The walk of the natural order over prepared names (see ktutCompareNaturalNames).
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
// case-insensitive collation, then every name becomes its characters' ranks. Where the ranks
// allow it, each name also gets a byte key whose plain byte order is the natural order, or,
// when asked, the case-insensitive collation (which holds only where the collation has no
// contractions among the characters used: collationKeyed()), so that sorting compares bytes.
class PreparedNames {
public:
    // Which byte keys to make: the natural ones, or the ones of the collation alone. Names
    // that only need their keys (keysOnly) and are all ASCII take a shorter way: their
    // characters are ranked by byte and no entries are kept, so that only key() may be
    // asked then.
    enum class Keys { kNatural, kCollation };
    PreparedNames(const std::vector<std::string_view>& names, const KtUtNameCollation& coll,
                  bool keysOnly = false, Keys want = Keys::kNatural)
        : want_(want) {
        if (keysOnly && prepareAsciiKeys(names, coll))
            return;
        std::size_t bytes = 0;
        for (std::string_view name : names)
            bytes += name.size();
        names_.reserve(names.size());
        // The digits are always ranked: a digit run's key starts with the rank of '0'.
        std::vector<char32_t> distinct;
        std::vector<std::uint8_t> seen(0x10000, 0);
        std::unordered_map<char32_t, std::uint32_t> astral;
        for (char32_t d = U'0'; d <= U'9'; ++d) {
            seen[d] = 1;
            distinct.push_back(d);
        }
        entries_.resize(bytes);
        std::uint32_t* out = entries_.data();
        for (std::string_view name : names) {
            PreparedName p{static_cast<std::uint32_t>(out - entries_.data()), 0};
            const auto* s = reinterpret_cast<const std::uint8_t*>(name.data());
            const auto length = static_cast<std::int32_t>(name.size());
            std::int32_t i = 0;
            while (i < length) {
                char32_t cp = s[i];
                if (cp < 0x80) {
                    ++i;
                } else {
                    UChar32 c = 0;
                    U8_NEXT(s, i, length, c);
                    cp = c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c);
                }
                if (cp < 0x10000 ? !seen[cp] : astral.emplace(cp, 0).second) {
                    if (cp < 0x10000)
                        seen[cp] = 1;
                    distinct.push_back(cp);
                }
                *out++ = cp;
            }
            p.length = static_cast<std::uint32_t>(out - entries_.data() - p.offset);
            names_.push_back(p);
        }
        // A character takes at most as many entries as bytes.
        entries_.resize(static_cast<std::size_t>(out - entries_.data()));
        // Ranks by code point, then every entry from its code point to its rank.
        const std::vector<std::uint32_t> ranks = rankCharacters(distinct, coll);
        std::vector<std::uint32_t> bmp(0x10000, 0);
        std::uint32_t maxRank = 0;
        for (std::size_t k = 0; k < distinct.size(); ++k) {
            if (distinct[k] < 0x10000)
                bmp[distinct[k]] = ranks[k];
            else
                astral[distinct[k]] = ranks[k];
            maxRank = std::max(maxRank, ranks[k]);
        }
        for (std::uint32_t& e : entries_) {
            const char32_t c = e;
            e = c < 0x10000 ? bmp[c] : astral[c];
            if (isDigit(c))
                e |= kDigitFlag | (static_cast<std::uint32_t>(c - U'0') << kDigitShift);
        }
        const std::uint32_t r0 = bmp[U'0'];
        chooseKeys(distinct, ranks, r0, bmp[U'9'], maxRank);
        if (keyed_) {
            keys_.reserve(entries_.size() * 2 + names_.size() * 4);
            keyOffsets_.reserve(names_.size() + 1);
            for (const PreparedName& p : names_)
                appendKey(entries_.data() + p.offset, p.length, r0);
            keyOffsets_.push_back(static_cast<std::uint32_t>(keys_.size()));
            distinct_ = std::move(distinct);
        }
    }

    int compare(std::size_t a, std::size_t b) const {
        const PreparedName& pa = names_[a];
        const PreparedName& pb = names_[b];
        return compareEntries(entries_.data() + pa.offset, pa.length, entries_.data() + pb.offset,
                              pb.length);
    }

    std::size_t size() const { return names_.size(); }
    bool keyed() const { return keyed_; }
    // The key of the kind asked for (only where keyed()).
    std::string_view key(std::size_t i) const {
        return std::string_view(keys_).substr(keyOffsets_[i], keyOffsets_[i + 1] - keyOffsets_[i]);
    }
    // Whether the names' collation is the order of their characters' ranks, one after the
    // other, so that the collation keys order them.
    bool collationKeyed(const KtUtNameCollation& coll) const {
        return keyed_ && coll.ranksCollate(distinct_);
    }

private:
    static void push16(std::string& out, std::uint32_t v) {
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
        out.push_back(static_cast<char>(v & 0xFF));
    }
    // A rank in as few bytes as every rank of the set needs.
    void pushRank(std::uint32_t rank) {
        if (rankBytes_ == 2)
            keys_.push_back(static_cast<char>((rank >> 8) & 0xFF));
        keys_.push_back(static_cast<char>(rank & 0xFF));
    }

    // Byte keys need two-byte ranks and the digits ranked in a row of their own: a digit
    // run then stands for its first digit wherever it meets another character.
    void chooseKeys(const std::vector<char32_t>& distinct, const std::vector<std::uint32_t>& ranks,
                    std::uint32_t r0, std::uint32_t r9, std::uint32_t maxRank) {
        bool digitsInARow = r9 == r0 + 9;
        for (std::size_t k = 0; k < distinct.size() && digitsInARow; ++k)
            digitsInARow = isDigit(distinct[k]) || ranks[k] < r0 || ranks[k] > r0 + 9;
        keyed_ = maxRank + 2 < 0x10000 && digitsInARow;
        rankBytes_ = maxRank + 2 < 0x100 ? 1 : 2;
    }

    // The natural keys of names made only of ASCII characters, straight from their bytes;
    // false when the names are not all ASCII or cannot have byte keys.
    bool prepareAsciiKeys(const std::vector<std::string_view>& names,
                          const KtUtNameCollation& coll) {
        bool seen[128] = {};
        unsigned char all = 0;
        std::size_t bytes = 0;
        for (std::string_view name : names) {
            for (char ch : name) {
                const auto b = static_cast<unsigned char>(ch);
                all |= b;
                seen[b & 0x7F] = true;
            }
            bytes += name.size();
        }
        if (all & 0x80)
            return false;
        std::vector<char32_t> distinct;
        for (char32_t c = 0; c < 128; ++c)
            if (seen[c] || isDigit(c))
                distinct.push_back(c);
        const std::vector<std::uint32_t> ranks = rankCharacters(distinct, coll);
        std::uint32_t entry[128] = {};
        std::uint32_t maxRank = 0;
        for (std::size_t k = 0; k < distinct.size(); ++k) {
            const char32_t c = distinct[k];
            entry[c] = ranks[k];
            if (isDigit(c))
                entry[c] |= kDigitFlag | (static_cast<std::uint32_t>(c - U'0') << kDigitShift);
            maxRank = std::max(maxRank, ranks[k]);
        }
        const std::uint32_t r0 = entry[U'0'] & kRankMask;
        chooseKeys(distinct, ranks, r0, entry[U'9'] & kRankMask, maxRank);
        if (!keyed_)
            return false;
        names_.assign(names.size(), PreparedName{});
        keys_.reserve(bytes * 2 + names.size() * 4);
        keyOffsets_.reserve(names.size() + 1);
        std::vector<std::uint32_t> buffer;
        for (std::string_view name : names) {
            buffer.resize(name.size());
            for (std::size_t k = 0; k < name.size(); ++k)
                buffer[k] = entry[static_cast<unsigned char>(name[k])];
            appendKey(buffer.data(), buffer.size(), r0);
        }
        keyOffsets_.push_back(static_cast<std::uint32_t>(keys_.size()));
        distinct_ = std::move(distinct);
        return true;
    }

    // A collation key is every character's rank (offset by 1), so that a name that is the
    // start of another comes first. In a natural key a character is its rank (offset by 2);
    // a digit run is the rank of '0', the count of its digits after leading zeros, those
    // digits, and what orders equal numbers: more leading zeros first, except for zero
    // itself, where the shorter run comes first.
    void appendKey(const std::uint32_t* e, std::size_t length, std::uint32_t r0) {
        keyOffsets_.push_back(static_cast<std::uint32_t>(keys_.size()));
        if (want_ == Keys::kCollation) {
            for (std::size_t i = 0; i < length; ++i)
                pushRank((e[i] & kRankMask) + 1);
            return;
        }
        std::size_t i = 0;
        while (i < length) {
            if (!isDigitEntry(e[i])) {
                pushRank((e[i] & kRankMask) + 2);
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < length && isDigitEntry(e[end]))
                ++end;
            std::size_t first = i;
            while (first < end && digitOf(e[first]) == 0)
                ++first;
            const auto zeros = static_cast<std::uint32_t>(first - i);
            pushRank(r0 + 2);
            push16(keys_, static_cast<std::uint32_t>(end - first));
            for (std::size_t k = first; k < end; ++k)
                keys_.push_back(static_cast<char>(digitOf(e[k])));
            push16(keys_, first == end ? zeros : 0xFFFF - zeros);
            i = end;
        }
    }

    static std::vector<std::uint32_t> rankCharacters(const std::vector<char32_t>& chars,
                                                     const KtUtNameCollation& coll) {
        std::vector<std::string> texts;
        texts.reserve(chars.size());
        for (char32_t c : chars) {
            char buf[U8_MAX_LENGTH];
            std::int32_t n = 0;
            UBool error = false;
            U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, U8_MAX_LENGTH,
                      static_cast<UChar32>(c), error);
            texts.emplace_back(buf, error ? 0 : static_cast<std::size_t>(n));
        }
        std::vector<std::string_view> views(texts.begin(), texts.end());
        return ktutCollationRanks(views, false, coll);
    }

    Keys want_ = Keys::kNatural;
    std::vector<std::uint32_t> entries_;
    std::vector<PreparedName> names_;
    bool keyed_ = false;
    int rankBytes_ = 2;
    std::vector<char32_t> distinct_;
    std::string keys_;
    std::vector<std::uint32_t> keyOffsets_;
};

// The names' indexes in natural order, and each name's rank in it.
struct NaturalOrder {
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> rank;
};

// Sorts byte keys and ranks them (equal keys share a rank). Each key's first 24 bytes sit
// beside its index as three numbers, so that most comparisons read no key at all; only keys
// that share those bytes are compared whole (a shorter key padded with zeros compares as the
// key itself would).
template <class KeyOf> NaturalOrder orderByKeys(std::size_t n, KeyOf keyOf) {
    struct Keyed {
        std::uint64_t front[3] = {};
        std::uint32_t index = 0;
    };
    auto word = [](std::string_view key, std::size_t from) {
        unsigned char bytes[8] = {};
        if (from < key.size())
            std::memcpy(bytes, key.data() + from, std::min<std::size_t>(8, key.size() - from));
        std::uint64_t w = 0;
        for (unsigned char b : bytes)
            w = (w << 8) | b;
        return w;
    };
    std::vector<Keyed> keyed(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::string_view key = keyOf(i);
        keyed[i] = {{word(key, 0), word(key, 8), word(key, 16)}, i};
    }
    auto sameFront = [](const Keyed& a, const Keyed& b) {
        return a.front[0] == b.front[0] && a.front[1] == b.front[1] && a.front[2] == b.front[2];
    };
    auto less = [&](const Keyed& a, const Keyed& b) {
        for (int w = 0; w < 3; ++w)
            if (a.front[w] != b.front[w])
                return a.front[w] < b.front[w];
        return keyOf(a.index) < keyOf(b.index);
    };
    // Large sets are sorted in two halves at once, then merged: the keys are only read
    // meanwhile.
    constexpr std::size_t kHalvesFrom = 32768;
    const auto middle = keyed.begin() + static_cast<long>(n / 2);
    ktutBothAtOnce(
        n >= kHalvesFrom, [&] { std::sort(keyed.begin(), middle, less); },
        [&] { std::sort(middle, keyed.end(), less); });
    std::inplace_merge(keyed.begin(), middle, keyed.end(), less);
    NaturalOrder out;
    out.order.resize(n);
    out.rank.resize(n);
    std::uint32_t r = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && !(sameFront(keyed[k - 1], keyed[k]) &&
                       keyOf(keyed[k - 1].index) == keyOf(keyed[k].index)))
            ++r;
        out.order[k] = keyed[k].index;
        out.rank[keyed[k].index] = r;
    }
    return out;
}

NaturalOrder naturalOrder(const PreparedNames& prepared) {
    const std::size_t n = prepared.size();
    if (prepared.keyed())
        return orderByKeys(n, [&](std::size_t i) { return prepared.key(i); });
    NaturalOrder out;
    out.order.resize(n);
    std::iota(out.order.begin(), out.order.end(), 0u);
    auto compare = [&](std::uint32_t a, std::uint32_t b) { return prepared.compare(a, b); };
    std::sort(out.order.begin(), out.order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) < 0; });
    out.rank =
        ranksOf(out.order, [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) == 0; });
    return out;
}

} // namespace

// ---- KtUtNameCollation ---------------------------------------------------------------------

struct KtUtNameCollation::Collators {
    UCollator* noCase = nullptr;
    UCollator* withCase = nullptr;
    // Whether printable ASCII collates character by character (-1: not asked yet).
    int asciiPlain = -1;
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

KtUtNameCollation::KtUtNameCollation() : c_(std::make_unique<Collators>()) {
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

KtUtNameCollation::~KtUtNameCollation() = default;

namespace {

bool printableAscii(UChar32 c) {
    return c >= 0x20 && c <= 0x7E;
}

// Whether the set has a code point or a string made of printable ASCII characters only.
bool touchesPrintableAscii(const USet* set) {
    const std::int32_t items = uset_getItemCount(set);
    for (std::int32_t i = 0; i < items; ++i) {
        UChar32 start = 0, end = 0;
        UChar text[64];
        UErrorCode err = U_ZERO_ERROR;
        const std::int32_t length = uset_getItem(set, i, &start, &end, text, 64, &err);
        if (U_FAILURE(err))
            return true;
        if (length == 0 && start <= 0x7E && end >= 0x20)
            return true;
        if (length > 0 &&
            std::all_of(text, text + length, [](UChar u) { return printableAscii(u); }))
            return true;
    }
    return false;
}

} // namespace

bool KtUtNameCollation::ranksCollate(const std::vector<char32_t>& characters) const {
    UCollator* coll = c_->noCase;
    if (!coll || !std::all_of(characters.begin(), characters.end(),
                              [](char32_t c) { return printableAscii(static_cast<UChar32>(c)); }))
        return false;
    if (c_->asciiPlain >= 0)
        return c_->asciiPlain == 1;
    UErrorCode err = U_ZERO_ERROR;
    const bool plainAttributes =
        ucol_getAttribute(coll, UCOL_ALTERNATE_HANDLING, &err) == UCOL_NON_IGNORABLE &&
        ucol_getAttribute(coll, UCOL_NUMERIC_COLLATION, &err) == UCOL_OFF &&
        ucol_getAttribute(coll, UCOL_CASE_LEVEL, &err) == UCOL_OFF;
    if (U_FAILURE(err) || !plainAttributes) {
        c_->asciiPlain = 0;
        return false;
    }
    USet* contractions = uset_openEmpty();
    USet* expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(coll, contractions, expansions, false, &err);
    const bool plain = U_SUCCESS(err) && !touchesPrintableAscii(contractions) &&
                       !touchesPrintableAscii(expansions);
    uset_close(contractions);
    uset_close(expansions);
    c_->asciiPlain = plain ? 1 : 0;
    return plain;
}

int KtUtNameCollation::compare(std::string_view a, std::string_view b, bool caseSensitive) const {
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

std::string KtUtNameCollation::sortKey(std::string_view text, bool caseSensitive) const {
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

int ktutCompareNaturalNames(std::string_view a, std::string_view b, const KtUtNameCollation& coll) {
    const PreparedNames prepared({a, b}, coll);
    return prepared.compare(0, 1);
}

std::vector<std::uint32_t> ktutNaturalNameRanks(const std::vector<std::string_view>& names,
                                                const KtUtNameCollation& coll) {
    return naturalOrder(PreparedNames(names, coll, true)).rank;
}

std::vector<std::uint32_t> ktutNameSortRanks(const std::vector<std::string_view>& names,
                                             const KtUtNameCollation& coll) {
    NaturalOrder natural = naturalOrder(PreparedNames(names, coll, true));
    // Names equal in the natural order ("Wall" and "WALL") are few: only they are collated.
    std::vector<std::uint32_t>& order = natural.order;
    std::vector<std::uint32_t> rank(order.size());
    std::uint32_t r = 0;
    for (std::size_t first = 0; first < order.size();) {
        std::size_t end = first + 1;
        while (end < order.size() && natural.rank[order[end]] == natural.rank[order[first]])
            ++end;
        auto collate = [&](std::uint32_t a, std::uint32_t b) {
            return coll.compare(names[a], names[b], false);
        };
        if (end - first > 1)
            std::sort(order.begin() + static_cast<long>(first),
                      order.begin() + static_cast<long>(end),
                      [&](std::uint32_t a, std::uint32_t b) { return collate(a, b) < 0; });
        for (std::size_t k = first; k < end; ++k) {
            if (k > first && collate(order[k - 1], order[k]) != 0)
                ++r;
            rank[order[k]] = r;
        }
        ++r;
        first = end;
    }
    return rank;
}

std::vector<std::uint32_t> ktutNameCollationRanks(const std::vector<std::string_view>& names,
                                                  const KtUtNameCollation& coll) {
    const PreparedNames prepared(names, coll, true, PreparedNames::Keys::kCollation);
    if (!prepared.collationKeyed(coll))
        return ktutCollationRanks(names, false, coll);
    return orderByKeys(prepared.size(), [&](std::size_t i) { return prepared.key(i); }).rank;
}

std::vector<std::uint32_t> ktutCollationRanks(const std::vector<std::string_view>& texts,
                                              bool caseSensitive, const KtUtNameCollation& coll) {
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
