#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

// Orders of names as lists show them: the user's collation and the natural order, in which
// digit runs compare as numbers. Whole sets are ranked at once, so that a list sorts by
// comparing integers.

// The user's collation (the locale the environment names), as the host compares names.
// Case-insensitive comparisons ignore case differences only; accents still count.
class KtUtNameCollation {
public:
    KtUtNameCollation();
    ~KtUtNameCollation();
    KtUtNameCollation(const KtUtNameCollation&) = delete;
    KtUtNameCollation& operator=(const KtUtNameCollation&) = delete;

    // <0, 0 or >0. Without a collator (ICU could not open one) the UTF-8 bytes are compared.
    int compare(std::string_view a, std::string_view b, bool caseSensitive) const;
    // A byte string whose order (as unsigned bytes) is the collation order of the texts.
    std::string sortKey(std::string_view text, bool caseSensitive) const;
    // Whether texts made of these characters collate without regard to case as the
    // sequences of their characters' single collation orders: printable ASCII characters
    // that no contraction or expansion of the collation involves, with punctuation not
    // ignored.
    bool ranksCollate(const std::vector<char32_t>& characters) const;

private:
    struct Collators;
    std::unique_ptr<Collators> c_;
};

// The natural name order: digit runs compare as numbers (of any length), equal numbers by
// collation of the runs ("01" before "1"); other characters one by one by case-insensitive
// collation. The first difference decides; a name that runs out first is the smaller.
int ktutCompareNaturalNames(std::string_view a, std::string_view b, const KtUtNameCollation& coll);

// Ranks of texts in an order: equal texts get equal ranks, a smaller rank sorts first.
std::vector<std::uint32_t> ktutNaturalNameRanks(const std::vector<std::string_view>& names,
                                                const KtUtNameCollation& coll);
std::vector<std::uint32_t> ktutCollationRanks(const std::vector<std::string_view>& texts,
                                              bool caseSensitive, const KtUtNameCollation& coll);
// The order of a list sorted by name: natural, names equal in it by case-insensitive collation.
std::vector<std::uint32_t> ktutNameSortRanks(const std::vector<std::string_view>& names,
                                             const KtUtNameCollation& coll);
// Names by case-insensitive collation (ktutCollationRanks), faster for a set of plain names.
std::vector<std::uint32_t> ktutNameCollationRanks(const std::vector<std::string_view>& names,
                                                  const KtUtNameCollation& coll);

// Runs two jobs that share nothing they write, the second on a thread of its own when the
// work is large enough to be worth one and a thread can be had, else one after the other.
template <class First, class Second> void ktutBothAtOnce(bool large, First first, Second second) {
    std::thread beside;
    if (large) {
        try {
            beside = std::thread(second);
        } catch (const std::system_error&) {
        }
    }
    first();
    if (beside.joinable())
        beside.join();
    else
        second();
}
