/*
 * Matches names against comma-separated wildcard lists, ignoring case. The pattern is folded and
 * decoded into code points once, in the constructor; matches folds each name the same way before
 * trying each part. '*' matches any run, '?' any one character, '#' a digit, '@' a letter or any
 * non-ASCII character, '.' anything else, "[...]" a set or range that a leading '~' inverts, and
 * '`' makes the next character literal.
 */
#include "KtEdWildcard.h"

#include "KtDbNames.h"

#include <string>
#include <vector>

namespace {

// Decodes UTF-8 into code points; a broken byte stands for itself.
std::u32string decode(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Lead bytes follow UTF-8. For C3 A9: 0xC3 >> 5 is 6, so len is 2. cp starts as 0xC3 &
        // 0x1F = 0x03, then becomes (0x03 << 6) | 0x29 = 0xE9.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the string falls back to a single byte.
        if (i + len > s.size())
            len = 1;
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
bool isAlpha(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c > 0x7F;
}

// Matches name[n..] against pattern[p..].
bool match(const std::u32string& pat, std::size_t p, const std::u32string& name, std::size_t n) {
    while (p < pat.size()) {
        char32_t c = pat[p];
        if (c == U'*') {
            // The star tries every split point, including an empty run and the whole rest of the
            // name, backtracking until one succeeds.
            for (std::size_t k = n; k <= name.size(); ++k)
                if (match(pat, p + 1, name, k))
                    return true;
            return false;
        }
        if (n >= name.size())
            return false;
        char32_t ch = name[n];
        if (c == U'[') {
            std::size_t q = p + 1;
            bool negate = q < pat.size() && pat[q] == U'~';
            if (negate)
                ++q;
            bool in = false;
            std::size_t first = q;
            // A ']' right after the opening bracket (or after '~') is taken as a member, so "[]x]"
            // matches ']' or 'x'.
            while (q < pat.size() && (pat[q] != U']' || q == first)) {
                // "a-z" is a range; a '-' just before the closing ']' is literal.
                if (q + 2 < pat.size() && pat[q + 1] == U'-' && pat[q + 2] != U']') {
                    in = in || (ch >= pat[q] && ch <= pat[q + 2]);
                    q += 3;
                } else {
                    in = in || ch == pat[q];
                    ++q;
                }
            }
            if (in == negate)
                return false;
            p = q + 1;
            ++n;
            continue;
        }
        bool ok;
        // A backtick that ends the pattern falls through and matches a literal backtick.
        if (c == U'`' && p + 1 < pat.size()) {
            ok = pat[++p] == ch;
        } else if (c == U'?') {
            ok = true;
        } else if (c == U'#') {
            ok = isDigit(ch);
        } else if (c == U'@') {
            ok = isAlpha(ch);
        } else if (c == U'.') {
            ok = !isDigit(ch) && !isAlpha(ch);
        } else {
            ok = c == ch;
        }
        if (!ok)
            return false;
        ++p;
        ++n;
    }
    return n == name.size();
}

// An escaped comma is kept together with its backtick, so it does not split the list, and match
// later reads it as a literal comma.
std::vector<std::string> split(std::string_view list) {
    std::vector<std::string> parts;
    std::string cur;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == '`' && i + 1 < list.size()) {
            cur += list[i];
            cur += list[++i];
        } else if (list[i] == ',') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += list[i];
        }
    }
    parts.push_back(cur);
    return parts;
}

} // namespace

bool ktedWildcardMatch(std::string_view name, std::string_view patternList) {
    return KtEdWildcardMatcher(patternList).matches(name);
}

KtEdWildcardMatcher::KtEdWildcardMatcher(std::string_view patternList) {
    for (const std::string& part : split(patternList)) {
        std::string_view pattern = part;
        // A leading '~' negates the whole part. A part made only of "~" is dropped.
        bool negate = !pattern.empty() && pattern.front() == '~';
        if (negate)
            pattern.remove_prefix(1);
        if (!pattern.empty())
            parts_.push_back({negate, decode(ktdbFoldCase(pattern))});
    }
}

bool KtEdWildcardMatcher::matches(std::string_view name) const {
    // Filters match a pattern against every layer of a drawing: plain ASCII names, the usual
    // case, fold by themselves without a trip through the Unicode folding.
    thread_local std::u32string n;
    // The buffer is reused per thread to avoid an allocation for each layer.
    n.clear();
    bool ascii = true;
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        n.push_back(static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    if (!ascii)
        n = decode(ktdbFoldCase(name));
    for (const Part& part : parts_)
        if (match(part.pattern, 0, n, 0) != part.negate)
            return true;
    return false;
}

bool ktedHasWildcard(std::string_view patternList) {
    // Reports whether the list holds any character with wildcard meaning; ',' alone does not
    // count.
    return patternList.find_first_of("*?#@.[~`") != std::string_view::npos;
}

std::string ktedEscapeWildcards(std::string_view name) {
    std::string escaped;
    escaped.reserve(name.size() + 4);
    for (char c : name) {
        // ']', '-' and ',' are escaped as well, so the name stays literal inside a set and in a
        // list.
        if (std::string_view("*?#@.[]~-,`").find(c) != std::string_view::npos)
            escaped += '`';
        escaped += c;
    }
    return escaped;
}
