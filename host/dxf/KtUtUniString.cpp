/*
 * Turns drawing text that carries \U+XXXX and \M+NXXXX escapes into UTF-8.
 * ktGetUniStringFromMIFCIF walks the bytes and hands each backslash, letter and plus sequence to
 * the matching reader; every other byte is copied unchanged. The Unicode reader joins a high and a
 * low surrogate escape into one code point. The multibyte reader converts its two bytes through an
 * ICU converter for the code page its digit picks. A reader that returns 0 leaves the backslash to
 * be copied as plain text.
 */
#include "KtUtUniString.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

namespace {

// The code pages of the \M+N escape, by N (the same ones a drawing's text uses).
constexpr const char* kEastAsian[6] = {
    nullptr, "cp932", "windows-950-2000", "windows-949-2000", "ibm-1361", "windows-936-2000"};

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Four hex digits at text[at], or -1.
int hex4(std::string_view text, std::size_t at) {
    // Fails when fewer than four bytes remain, so callers need no bounds check of their own.
    if (at + 4 > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

// Example: U+20AC is at least 0x800 and below 0x10000, so it takes three bytes, E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// "\U+XXXX" (and a low surrogate escape right after a high one) at text[i]; the number of
// bytes read, 0 when it is no such escape.
std::size_t readUnicodeEscape(std::string_view text, std::size_t i, std::string& out) {
    const int unit = hex4(text, i + 3);
    // A zero or unreadable value is not taken as an escape, so \U+0000 stays in the output as
    // text.
    if (unit <= 0)
        return 0;
    // hex4 has succeeded, so i + 7 is within the text and substr cannot throw. A high unit is
    // paired only when the next escape holds a low unit, and then both escapes count as 14 bytes.
    if (U16_IS_LEAD(unit) && text.substr(i + 7, 3) == "\\U+") {
        const int trail = hex4(text, i + 10);
        if (trail >= 0 && U16_IS_TRAIL(trail)) {
            appendUtf8(out, U16_GET_SUPPLEMENTARY(unit, trail));
            return 14;
        }
    }
    // A lone surrogate has no UTF-8 form, so the whole escape is copied literally instead.
    if (U16_IS_SURROGATE(unit))
        return 0;
    appendUtf8(out, static_cast<char32_t>(unit));
    return 7;
}

// "\M+NXXXX" at text[i]; the number of bytes read, 0 when it is no such escape.
std::size_t readMultibyteEscape(std::string_view text, std::size_t i, std::string& out) {
    if (i + 8 > text.size())
        return 0;
    const int page = text[i + 3] - '0';
    const int value = hex4(text, i + 4);
    // Only the digits 1 to 5 are accepted, so the null first entry of kEastAsian is never opened.
    if (page < 1 || page > 5 || value < 0)
        return 0;
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(kEastAsian[page], &err);
    if (U_FAILURE(err))
        return 0;
    // The four hex digits give the two bytes, with the high byte first.
    const char bytes[2] = {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
    char16_t units[4];
    const std::int32_t n = ucnv_toUChars(conv, units, 4, bytes, 2, &err);
    ucnv_close(conv);
    if (U_FAILURE(err) || n <= 0)
        return 0;
    // U16_NEXT joins any surrogate pair the converter produced into a single code point.
    for (std::int32_t k = 0; k < n;) {
        UChar32 c = 0;
        U16_NEXT(units, k, n, c);
        appendUtf8(out, static_cast<char32_t>(c));
    }
    return 8;
}

} // namespace

std::string ktGetUniStringFromMIFCIF(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t used = 0;
        // The test i + 2 < size keeps text[i + 2] in range. Each reader checks the rest of its
        // length itself.
        if (text[i] == '\\' && i + 2 < text.size() && text[i + 2] == '+') {
            if (text[i + 1] == 'U' || text[i + 1] == 'u')
                used = readUnicodeEscape(text, i, out);
            else if (text[i + 1] == 'M' || text[i + 1] == 'm')
                used = readMultibyteEscape(text, i, out);
        }
        if (used == 0)
            out += text[i++];
        else
            i += used;
    }
    return out;
}
