#pragma once

#include "KtEdInput.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The keywords a prompt accepts, as ktedInitGet gives them: "Local1 Local2 _ Global1
// Global2", the globals optional. A keyword answers to its full text and to every longer
// start of it that reaches its last capital letter, and to the capitals alone ("eXit": X,
// EX, EXI, EXIT); case never matters. "_Word" is matched among the global keywords.
class KtEdKeywordList {
public:
    // False when the list is malformed (an empty keyword, or more globals than locals).
    bool parse(std::string_view list);
    bool empty() const { return local_.empty(); }
    // The keyword that the typed text names, in its global form when the list has one.
    std::optional<std::string> match(std::string_view typed) const;
    // The local keywords with their shortcuts, as a prompt shows them.
    std::vector<KtEdPromptKeyword> promptKeywords() const;

private:
    std::vector<std::string> local_;
    std::vector<std::string> global_;
};

// Whether typed text names this one keyword.
bool ktedKeywordMatches(std::string_view keyword, std::string_view typed);
