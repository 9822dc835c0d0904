#include "layers/QmNameCheck.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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
    // Checked in a batch (every name of a state), each name gets the same answer.
    const QmNameCheckBatch batch;
    for (const auto& c : cases)
        EXPECT_EQ(qmIsValidSymbolName(c.name), c.ok) << "in a batch: " << c.name;
}

// The user's locale for the life of the object: the first of a few that the machine has
// and that is not "C" itself, so that going back to "C" and keeping the user's character
// types can be told apart whatever LANG the tests run with. C.UTF-8 is built into the C
// library, so one is always found where the tests run.
class UserLocale {
public:
    UserLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {
        for (const char* var : kVars)
            if (const char* v = std::getenv(var))
                env_.emplace_back(var, v);
        for (const char* candidate : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "de_DE.UTF-8"}) {
            const char* set = std::setlocale(LC_ALL, candidate);
            if (set && std::strcmp(set, "C") != 0) {
                name_ = candidate;
                break;
            }
        }
        std::setlocale(LC_ALL, saved_.c_str());
        for (const char* var : kVars)
            ::unsetenv(var);
        if (!name_.empty())
            ::setenv("LC_ALL", name_.c_str(), 1);
    }
    ~UserLocale() {
        for (const char* var : kVars)
            ::unsetenv(var);
        for (const auto& [var, value] : env_)
            ::setenv(var.c_str(), value.c_str(), 1);
        std::setlocale(LC_ALL, saved_.c_str());
    }
    const std::string& name() const { return name_; }

private:
    static constexpr const char* kVars[] = {"LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LANG"};
    std::string saved_;
    std::vector<std::pair<std::string, std::string>> env_;
    std::string name_;
};

TEST(NameCheck, LeavesTheCLocaleWithTheUsersCharacterTypes) {
    UserLocale user;
    ASSERT_FALSE(user.name().empty()) << "no locale other than C on this machine";
    ASSERT_STRNE(std::setlocale(LC_NUMERIC, ""), "C");
    qmIsValidSymbolName("Walls");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), user.name().c_str());

    // A batch leaves the locale as one check does, once its last name is checked.
    ASSERT_STRNE(std::setlocale(LC_NUMERIC, ""), "C");
    {
        const QmNameCheckBatch outer;
        {
            const QmNameCheckBatch inner;
            qmIsValidSymbolName("Walls");
            qmIsValidSymbolName("\xC3\xA9tage");
        }
        qmIsValidSymbolName("a,b");
    }
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), user.name().c_str());
}

} // namespace
