#include "layers/QmNameCheck.h"

#include <clocale>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(NameCheck, AcceptsOnlyNamesOfAllowedCharacters) {
    const struct {
        std::string name;
        bool ok;
    } cases[] = {
        {"Walls 1", true},
        {"", false},
        {" Walls", false},
        {"Walls ", true},
        {"a,b", false},
        {"a=b", false},
        {"a<b", false},
        {"a>b", false},
        {"a/b", false},
        {"a\\b", false},
        {"a\"b", false},
        {"a:b", false},
        {"a;b", false},
        {"a?b", false},
        {"a*b", false},
        {"a|b", false},
        {"a`b", false},
        {"!#$%&'()+-.@[]^_{}~", true},
        {"tilde~", true},
        {"x\\U+00E9y", true},
        {"x\\u+00e9", true},
        {"x\\M+1ABCDy", true},
        {"x\\m+9abcd", true},
        {"x\\U+12G4", false},
        {"x\\U+12", false},
        {"x\\M+A1234", false},
        {"\xC3\xA9tage \xE6\xB0\xB4", true}, // letters of other scripts
        {"\xE2\x82\xAC sign", true},         // neither letter nor forbidden
        {"bad\xFF", false},
        {"cut\xC3", false},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {std::string(254, 'a') + "\xC3\xA9", true}, // 255 characters in 256 bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(qmIsValidSymbolName(c.name), c.ok) << c.name;
}

TEST(NameCheck, LeavesTheCLocaleWithTheUsersCharacterTypes) {
    std::setlocale(LC_NUMERIC, "");
    qmIsValidSymbolName("Walls");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    EXPECT_EQ(ctype, std::setlocale(LC_CTYPE, ""));
}

} // namespace
