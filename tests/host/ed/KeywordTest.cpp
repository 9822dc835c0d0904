/*
 * Checks how typed text is matched against prompt keywords and against names. Single keywords go
 * through ktedKeywordMatches, whole prompt lists through KtEdKeywordList, whose parse must succeed
 * before match is asked, and names against patterns through ktedWildcardMatch. Each of the two
 * parameterised suites takes one case struct per row, and the PrintTo overloads let gtest show a
 * row readably when it fails.
 */
#include "KtEdKeywordList.h"
#include "KtEdWildcard.h"

#include <gtest/gtest.h>

namespace {

// One row: the keyword as written with its capitals, the text typed, and whether the two should
// match.
struct KeywordCase {
    const char* keyword;
    const char* typed;
    bool matches;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const KeywordCase& c, std::ostream* os) {
    *os << c.keyword << " <- \"" << c.typed << "\"";
}

class KeywordMatching : public testing::TestWithParam<KeywordCase> {};

// The rows expect either the capitals alone or a prefix of the whole word that reaches past the
// capitals, in any case. For eXit, x and ex match, e stops short of the X, and xit is not a
// prefix. A keyword all in capitals, such as ON, or with none, such as yes, must be typed in full,
// and empty text never matches.
TEST_P(KeywordMatching, CapitalsAreTheShortcutAndCaseNeverMatters) {
    const KeywordCase& c = GetParam();
    EXPECT_EQ(ktedKeywordMatches(c.keyword, c.typed), c.matches) << c.keyword << " / " << c.typed;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordMatching,
    testing::Values(KeywordCase{"eXit", "X", true}, KeywordCase{"eXit", "x", true},
                    KeywordCase{"eXit", "EXIT", true}, KeywordCase{"eXit", "ex", true},
                    KeywordCase{"eXit", "exi", true}, KeywordCase{"eXit", "e", false},
                    KeywordCase{"eXit", "exits", false}, KeywordCase{"eXit", "xit", false},
                    KeywordCase{"LOck", "L", false}, KeywordCase{"LOck", "lo", true},
                    KeywordCase{"Ltype", "l", true}, KeywordCase{"LWeight", "lw", true},
                    KeywordCase{"ON", "O", false}, KeywordCase{"OFF", "of", false},
                    KeywordCase{"OFF", "off", true}, KeywordCase{"yes", "y", false},
                    KeywordCase{"yes", "YES", true}, KeywordCase{"Vpfreeze", "vp", true},
                    KeywordCase{"Vpfreeze", "", false}));

// The list is scanned in order: l fails on LOck, whose shortcut is LO, and lands on Ltype, while f
// finds Freeze. Text that matches nothing gives a false result.
TEST(KeywordList, FirstMatchingKeywordWinsInListOrder) {
    KtEdKeywordList list;
    ASSERT_TRUE(list.parse("? Make Set New ON OFF Color Ltype LWeight Plot Freeze Thaw LOck"));
    EXPECT_EQ(list.match("l"), "Ltype");
    EXPECT_EQ(list.match("LO"), "LOck");
    EXPECT_EQ(list.match("lw"), "LWeight");
    EXPECT_EQ(list.match("?"), "?");
    EXPECT_EQ(list.match("f"), "Freeze");
    EXPECT_FALSE(list.match("Q"));
}

// Words before the lone underscore are local and pair by position with the global words after it,
// so Gel answers Freeze. Global words are reached only with a leading underscore, and local words
// never with one.
TEST(KeywordList, LocalKeywordsAnswerWithTheirGlobalForm) {
    KtEdKeywordList list;
    ASSERT_TRUE(list.parse("Gel Ja _ Freeze Yes"));
    EXPECT_EQ(list.match("g"), "Freeze");
    EXPECT_EQ(list.match("_freeze"), "Freeze");
    EXPECT_EQ(list.match("_Y"), "Yes");
    // A global keyword typed without its underscore is not a local one.
    EXPECT_FALSE(list.match("freeze"));
    EXPECT_FALSE(list.match("_gel"));
}

// With no global half, a leading underscore is dropped and the rest is matched against the
// keywords as listed.
TEST(KeywordList, UnderscoreWithoutGlobalsLooksAtTheKeywordsThemselves) {
    KtEdKeywordList list;
    ASSERT_TRUE(list.parse("eXit Undo Settings"));
    EXPECT_EQ(list.match("_X"), "eXit");
    EXPECT_EQ(list.match("_settings"), "Settings");
}

// Parse fails when the counts of local and global words differ; an empty string parses and leaves
// an empty list.
TEST(KeywordList, RefusesGlobalsThatDoNotPairWithLocals) {
    KtEdKeywordList list;
    EXPECT_FALSE(list.parse("One Two _ Eins"));
    EXPECT_TRUE(list.parse(""));
    EXPECT_TRUE(list.empty());
}

struct WildcardCase {
    const char* name;
    const char* pattern;
    bool matches;
};

void PrintTo(const WildcardCase& c, std::ostream* os) {
    *os << c.name << " ~ " << c.pattern;
}

class Wildcards : public testing::TestWithParam<WildcardCase> {};

// The rows expect matching without case, including ß against SS and Ä against ä. In patterns, *
// takes any run, ? one character, # a digit (A1 but not AB), @ the letter of A1, and . the '-' of
// A-B but not the x of AxB. Commas separate alternatives, a leading ~ negates, [1-3] is a range
// and [~1-3] its negation, and a backquote makes the next character literal.
TEST_P(Wildcards, MatchNamesAsACadUserTypesThem) {
    const WildcardCase& c = GetParam();
    EXPECT_EQ(ktedWildcardMatch(c.name, c.pattern), c.matches) << c.name << " / " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Wildcards,
    testing::Values(WildcardCase{"Walls", "walls", true}, WildcardCase{"Walls", "W*", true},
                    WildcardCase{"Walls", "*", true}, WildcardCase{"Walls", "Wall?", true},
                    WildcardCase{"Walls", "Wall", false}, WildcardCase{"A1", "A#", true},
                    WildcardCase{"AB", "A#", false}, WildcardCase{"A-B", "A.B", true},
                    WildcardCase{"AxB", "A.B", false}, WildcardCase{"A1", "@1", true},
                    WildcardCase{"Door", "Wall*,Door", true},
                    WildcardCase{"Roof", "Wall*,Door", false}, WildcardCase{"Roof", "~Wall*", true},
                    WildcardCase{"Walls", "~Wall*", false}, WildcardCase{"L2", "L[1-3]", true},
                    WildcardCase{"L5", "L[1-3]", false}, WildcardCase{"L5", "L[~1-3]", true},
                    WildcardCase{"A*B", "A`*B", true}, WildcardCase{"AxB", "A`*B", false},
                    WildcardCase{"a,b", "a`,b", true}, WildcardCase{"STRASSE", "straße", true},
                    WildcardCase{"Ärger", "ä*", true}));

} // namespace
