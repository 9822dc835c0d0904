/*
 * Splits a prompt's keyword list into parallel local and global vectors and matches typed text
 * against them. ktedKeywordMatches judges one keyword at a time. find tries the keywords in list
 * order and takes the first that answers, so an earlier keyword wins over a later one. Because
 * parse leaves both vectors the same length whenever globals exist, an index found among the
 * locals names the same keyword among the globals.
 */
#include "KtEdKeywordList.h"

#include "KtDbNames.h"

#include <sstream>

namespace {

bool isAsciiUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

std::optional<std::size_t> find(const std::vector<std::string>& words, std::string_view typed) {
    for (std::size_t i = 0; i < words.size(); ++i)
        if (ktedKeywordMatches(words[i], typed))
            return i;
    return std::nullopt;
}

} // namespace

// Example "LWeight": capitals "LW", least "lw", so "lw", "LWE" and "lweight" match while "l" and
// "lweightx" do not; both sides are case-folded before any comparison.
bool ktedKeywordMatches(std::string_view keyword, std::string_view typed) {
    if (typed.empty() || keyword.empty())
        return false;
    std::string capitals;
    std::size_t required = 0; // the start must reach the last capital
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        if (isAsciiUpper(keyword[i])) {
            capitals += keyword[i];
            required = i + 1;
        }
    }
    // A keyword without capitals is typed in full.
    if (required == 0)
        required = keyword.size();
    const std::string t = ktdbFoldCase(typed);
    if (!capitals.empty() && t == ktdbFoldCase(capitals))
        return true;
    const std::string full = ktdbFoldCase(keyword);
    const std::string least = ktdbFoldCase(keyword.substr(0, required));
    return t.size() <= full.size() && full.compare(0, t.size(), t) == 0 &&
           t.compare(0, least.size(), least) == 0;
}

bool KtEdKeywordList::parse(std::string_view list) {
    local_.clear();
    global_.clear();
    std::istringstream in{std::string(list)};
    std::string word;
    bool inGlobals = false;
    while (in >> word) {
        if (word == "_" && !inGlobals) {
            inGlobals = true;
            continue;
        }
        if (!inGlobals && word.front() == '_') {
            // "_Word" right after the locals also starts the globals.
            inGlobals = true;
            word.erase(0, 1);
            if (word.empty())
                return false;
        }
        (inGlobals ? global_ : local_).push_back(word);
    }
    // Equal counts are what let match use a local index into global_; any difference, fewer
    // globals included, clears both lists.
    if (inGlobals && global_.size() != local_.size()) {
        local_.clear();
        global_.clear();
        return false;
    }
    return true;
}

std::optional<std::string> KtEdKeywordList::match(std::string_view typed) const {
    const std::vector<std::string>& forms = global_.empty() ? local_ : global_;
    std::optional<std::size_t> at;
    if (!typed.empty() && typed.front() == '_') {
        typed.remove_prefix(1);
        at = find(forms, typed);
    } else {
        // Unprefixed input is compared with local spellings only, yet the result is read from
        // forms, the global entry at the same index when globals exist.
        at = find(local_, typed);
    }
    if (!at)
        return std::nullopt;
    return forms[*at];
}

std::vector<KtEdPromptKeyword> KtEdKeywordList::promptKeywords() const {
    std::vector<KtEdPromptKeyword> out;
    for (const std::string& keyword : local_) {
        std::string capitals;
        for (char c : keyword)
            if (isAsciiUpper(c))
                capitals += c;
        out.push_back({keyword, capitals.empty() ? keyword : capitals});
    }
    return out;
}
