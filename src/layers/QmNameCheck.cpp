#include "layers/QmNameCheck.h"

#include <clocale>
#include <cwctype>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxNameLength = 256;

// Code points of UTF-8 text; false for a malformed sequence, which no name may hold.
bool decodeUtf8(std::string_view s, std::u32string& out) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(extra) >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

bool isForbidden(char32_t c) {
    switch (c) {
    case U',':
    case U'<':
    case U'>':
    case U'/':
    case U'\\':
    case U'"':
    case U':':
    case U';':
    case U'?':
    case U'*':
    case U'|':
    case U'=':
    case U'`':
        return true;
    default:
        return false;
    }
}

bool isHex(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Length of an escape that starts at i ("\U+XXXX" or "\M+nXXXX"), 0 when there is none.
std::size_t escapeLength(const std::u32string& s, std::size_t i) {
    auto hexRun = [&](std::size_t from, std::size_t n) {
        if (from + n > s.size())
            return false;
        for (std::size_t k = from; k < from + n; ++k)
            if (!isHex(s[k]))
                return false;
        return true;
    };
    if (i + 2 >= s.size() || s[i] != U'\\' || s[i + 2] != U'+')
        return 0;
    const char32_t kind = s[i + 1];
    if ((kind == U'U' || kind == U'u') && hexRun(i + 3, 4))
        return 7;
    if ((kind == U'M' || kind == U'm') && i + 3 < s.size() && s[i + 3] >= U'0' &&
        s[i + 3] <= U'9' && hexRun(i + 4, 4))
        return 8;
    return 0;
}

// Plain ASCII without a backslash (nearly every name): no character of it is a letter or
// digit in one locale and forbidden in another, so the forbidden set alone decides, as
// the scan would.
bool isPlainAscii(std::string_view s) {
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0x80) || c == '\\')
            return false;
    return true;
}

bool hasNoForbidden(std::string_view s) {
    for (char c : s)
        if (isForbidden(static_cast<char32_t>(c)))
            return false;
    return true;
}

// Letters and digits of the user's locale; the punctuation the rule lists and anything
// else outside the forbidden set passes too, so only the forbidden set decides.
bool scanReachesEnd(const std::u32string& s) {
    std::size_t i = 0;
    while (i < s.size() && i < kMaxNameLength) {
        if (const std::size_t n = escapeLength(s, i)) {
            i += n;
            continue;
        }
        const char32_t c = s[i];
        const bool letterOrDigit = std::iswalnum(static_cast<wint_t>(c)) != 0;
        if (!letterOrDigit && isForbidden(c))
            return false;
        ++i;
    }
    return i >= s.size();
}

// The rest of the program expects the "C" locale with the user's character types.
void restoreProgramLocale() {
    std::setlocale(LC_ALL, "C");
    std::setlocale(LC_CTYPE, "");
}

// Checks inside a QmNameCheckBatch: how deep, and whether one of them switched the locale.
thread_local int batchDepth = 0;
thread_local bool batchSwitched = false;

} // namespace

QmNameCheckBatch::QmNameCheckBatch() {
    ++batchDepth;
}

QmNameCheckBatch::~QmNameCheckBatch() {
    if (--batchDepth == 0 && batchSwitched) {
        batchSwitched = false;
        restoreProgramLocale();
    }
}

bool qmIsValidSymbolName(std::string_view name) {
    std::u32string text;
    const bool plain = isPlainAscii(name);
    if (plain) {
        if (name.empty() || name.front() == ' ' || name.size() >= kMaxNameLength)
            return false;
    } else {
        if (!decodeUtf8(name, text))
            return false;
        if (text.empty() || text.front() == U' ' || text.size() >= kMaxNameLength)
            return false;
    }
    // Switching the locale costs microseconds; a batch switches it once for all its names
    // and sets it back when it ends.
    if (batchDepth == 0 || !batchSwitched) {
        std::setlocale(LC_CTYPE, "");
        batchSwitched = batchDepth > 0;
    }
    const bool ok = plain ? hasNoForbidden(name) : scanReachesEnd(text);
    if (batchDepth == 0)
        restoreProgramLocale();
    return ok;
}
