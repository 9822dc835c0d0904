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
        t.append(70, c.text);
        EXPECT_EQ(t.integer(0), c.value) << "'" << c.text << "'";
    }
}

} // namespace
