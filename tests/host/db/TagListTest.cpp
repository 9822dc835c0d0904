#include "KtDbTagList.h"
#include "KtDbTagListText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(TagListIntegers, ReadWhatTheFileHoldsAndRejectWhatIsNoNumber) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"0", 0},
        {"-3", -3},
        {"  62", 62},
        {"+7", 7},
        {"256 ", 256},
        {"999999999999999999", 999999999999999999},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const Case& c : cases) {
        KtDbTagList t;
        t.append(160, c.text); // a 64-bit group
        EXPECT_EQ(t.integer(0), c.value) << "'" << c.text << "'";
    }
}

// A number beyond its group's width is no value of the group; flags written unsigned are.
TEST(TagListIntegers, SeeNoValueBeyondTheGroupsWidth) {
    struct Case {
        int code;
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {70, "65535", 65535},
        {70, "-32768", -32768},
        {70, "65536", std::nullopt},
        {70, "100002", std::nullopt},
        {290, "70000", std::nullopt},
        {90, "4294967295", 4294967295},
        {90, "4294967296", std::nullopt},
        {1071, "-2147483649", std::nullopt},
        {1, "100002", 100002},
    };
    for (const Case& c : cases) {
        KtDbTagList t;
        t.append(c.code, c.text);
        EXPECT_EQ(t.integer(0), c.value) << c.code << " '" << c.text << "'";
        EXPECT_EQ(t.intOr(c.code, -7), c.value.value_or(-7));
    }
}

// A list placed in memory it was handed (a loaded drawing's bulk memory) reads the same, and
// every change works on it; a change that needs more room moves the groups to memory of the
// list's own and leaves the handed memory alone (the sanitizer build sees a stray free).
TEST(TagListPlaced, ChangesWorkAndOutgrowingLeavesTheHandedMemory) {
    KtDbTagList source;
    source.append(0, "LINE");
    source.append(5, "1F");
    source.append(8, "WALLS");
    source.append(10, "1.5");
    std::vector<std::uint32_t> memory(source.placedBytes() / 4 + 1, 0xABABABABu);

    KtDbTagList placed;
    placed.placeCopyOf(source, memory.data());
    EXPECT_EQ(placed, source);
    placed.set(2, "W"); // fits where it is
    EXPECT_EQ(placed.value(2), "W");
    placed.set(2, placed.value(3)); // a value of its own, growing out of the handed memory
    placed.insert(1, 330, "A");
    placed.erase(0);
    placed.append(1001, "APP");
    ASSERT_EQ(placed.size(), 5u);
    const char* expected[] = {"A", "1F", "1.5", "1.5", "APP"};
    const int codes[] = {330, 5, 8, 10, 1001};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(placed.code(i), codes[i]);
        EXPECT_EQ(placed.value(i), expected[i]);
    }

    KtDbTagList moved = std::move(placed); // the moved list owns the memory now
    KtDbTagList copy = moved;
    EXPECT_EQ(copy, moved);
    placed = copy; // a list moved from takes a copy again
    EXPECT_EQ(placed, moved);
}

} // namespace

// Reals are written in their shortest exact text, with a decimal point; the quick way for
// reals with few decimals must give the same text as the general method, on every kind of
// double (short decimals, integers, tiny and huge values, random bits).
TEST(TagListReals, TextIsTheShortestThatReadsBackWithAPoint) {
    auto general = [](double v) {
        char buf[64];
        std::string s(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
        if (s.find_first_of(".eEn") == std::string::npos)
            s += ".0";
        return s;
    };
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  10.0,
                                  1e6,
                                  1.2e6,
                                  1234567,
                                  0.1,
                                  0.001,
                                  0.0001,
                                  1e-5,
                                  1.5e-5,
                                  0.125,
                                  1539.75,
                                  -469.9,
                                  1e15,
                                  999999999999999.0,
                                  1e22,
                                  5e-324,
                                  1.0 / 3,
                                  2.0 / 3,
                                  0.30000000000000004,
                                  1e300,
                                  -1e-300,
                                  123456789.123,
                                  9007199254740993.0};
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> decimals(0, 16), magnitude(-7, 16);
    for (int i = 0; i < 200000; ++i) {
        // Short decimals as drawings hold them, and doubles of any bits.
        double scale = std::pow(10.0, magnitude(random));
        double v = std::round(std::uniform_real_distribution<double>(-1, 1)(random) * scale *
                              std::pow(10.0, decimals(random))) /
                   std::pow(10.0, decimals(random));
        values.push_back(v);
        std::uint64_t bits = random();
        double any = 0;
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
    }
    for (double v : values) {
        char buf[kKtDbRealTextMost];
        ASSERT_EQ(std::string(buf, ktdbWriteReal(buf, v)), general(v)) << std::hexfloat << v;
    }
    EXPECT_EQ(ktdbFormatReal(-469.9), "-469.9");
}
