#include "KtDbTagList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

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

} // namespace
