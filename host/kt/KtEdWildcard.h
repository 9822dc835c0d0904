#pragma once

#include <string>
#include <string_view>
#include <vector>

// Whether a name matches a wildcard list as a CAD user types it: patterns separated by
// commas; "*" any run, "?" one character, "#" a digit, "@" a letter, "." a character that
// is neither, "[abc]" and "[a-z]" one of a set ("[~...]" none of it), "~" in front of a
// pattern everything it does not match, "`" takes the next character literally (a comma
// too). Case does not matter.
bool ktedWildcardMatch(std::string_view name, std::string_view patternList);
// Whether the list holds a wildcard at all (else it is a list of plain names).
bool ktedHasWildcard(std::string_view patternList);
// The name as a pattern that matches that one name only: every character that the matcher
// or the list treats specially ("*?#@.[]~-,`") gets a "`" in front. Names handed to a
// command that takes a wildcard list go through this.
std::string ktedEscapeWildcards(std::string_view name);

// A wildcard list read once, for matching many names the way ktedWildcardMatch does.
class KtEdWildcardMatcher {
public:
    explicit KtEdWildcardMatcher(std::string_view patternList);
    bool matches(std::string_view name) const;

private:
    struct Part {
        bool negate;
        std::u32string pattern; // case-folded
    };
    std::vector<Part> parts_;
};
