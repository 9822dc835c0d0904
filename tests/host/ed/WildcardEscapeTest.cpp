/*
 * Checks that escaping a name gives a wildcard pattern that matches that name only. Each case
 * pairs a name with a look-alike that the unescaped name, used as a pattern, would match, and the
 * escaped form must reject it. Matching ignores case in both forms. Names without wildcard
 * characters come out unchanged.
 */
#include "KtEdWildcard.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A name, and one that the name would match if it were taken as a pattern as it stands
// (null when it matches nothing else).
struct EscapeCase {
    const char* name;
    const char* lookAlike;
};

// Lets gtest print a case in failure messages; a null look-alike prints as an empty string.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << '"' << c.name << "\" against \"" << (c.lookAlike ? c.lookAlike : "") << '"';
}

class EscapedNames : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedNames, MatchOnlyTheNameItself) {
    const EscapeCase& c = GetParam();
    const std::string escaped = ktedEscapeWildcards(c.name);
    EXPECT_TRUE(ktedWildcardMatch(c.name, escaped)) << escaped;
    if (c.lookAlike) {
        // Guards the case table itself: the raw name must really act as a pattern that matches its
        // look-alike.
        ASSERT_TRUE(ktedWildcardMatch(c.lookAlike, c.name)) << "the case shows no wildcard";
        EXPECT_FALSE(ktedWildcardMatch(c.lookAlike, escaped)) << escaped;
    }
    // Case does not matter for names, escaped or not.
    EXPECT_TRUE(ktedWildcardMatch("walls" + std::string(c.name), "WALLS" + escaped));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapedNames,
    testing::Values(EscapeCase{"A#1", "A21"}, EscapeCase{"A@1", "AB1"}, EscapeCase{"A.1", "A-1"},
                    EscapeCase{"[AB]1", "A1"}, EscapeCase{"[A-C]1", "B1"},
                    EscapeCase{"[~A]1", "B1"}, EscapeCase{"~X", "Y"}, EscapeCase{"A*", "AB"},
                    EscapeCase{"A?", "AB"}, EscapeCase{"A,B", "B"}, EscapeCase{"A`#", "A#"},
                    EscapeCase{"A-B", nullptr}, EscapeCase{"A]", nullptr}, EscapeCase{"~", nullptr},
                    EscapeCase{",", nullptr}, EscapeCase{"`", nullptr}, EscapeCase{"``", nullptr},
                    EscapeCase{"A B", nullptr}, EscapeCase{" a, b# ", nullptr},
                    EscapeCase{"\xC3\xA9tage #2", "\xC3\xA9tage 22"}));

TEST(EscapedNames, PlainNamesStayAsTheyAre) {
    EXPECT_EQ(ktedEscapeWildcards("Walls 1|Doors"), "Walls 1|Doors");
    // Only the # and the comma get a backquote before them; letters and digits stay as they are.
    EXPECT_EQ(ktedEscapeWildcards("A#1,B"), "A`#1`,B");
    EXPECT_EQ(ktedEscapeWildcards(""), "");
}

} // namespace
