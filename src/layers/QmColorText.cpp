/*
 * Converts colours between KtCmColor and three outside forms: the composite text, the 62/420/430
 * items of a resbuf group list, and a swatch paint value. The parser works in stages (index, then
 * RGB triple, then book key) and its result records how far it got, so a text whose later part is
 * bad still yields its earlier parts. Writing a group list edits the list in place, allocating or
 * freeing the 420 and 430 items as the colour needs.
 */
#include "layers/QmColorText.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The input text is cut to this many characters before trimming and splitting.
constexpr std::size_t kMaxColorText = 256;
constexpr std::size_t kMaxBookKey = 256;
constexpr std::uint32_t kByColorTop = 0xC2000000u;

// Only the space character is trimmed; tabs and other whitespace stay.
std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// ASCII letters fold, everything else compares as it is.
bool equalAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        const auto lx = x < 0x80 ? std::tolower(x) : x;
        const auto ly = y < 0x80 ? std::tolower(y) : y;
        if (lx != ly)
            return false;
    }
    return true;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalAsciiNoCase(s.substr(0, prefix.size()), prefix);
}

// Accepts BYLAYER, BYBLOCK, a plain decimal number up to kACIbyLayer, or one of the seven names.
// RED gives 1 and WHITE gives 7. Signs and embedded spaces make the part unreadable.
bool parseIndex(std::string_view part, int& index) {
    static constexpr std::array<std::string_view, 7> kNames = {"RED",  "YELLOW",  "GREEN", "CYAN",
                                                               "BLUE", "MAGENTA", "WHITE"};
    if (equalAsciiNoCase(part, "BYLAYER")) {
        index = KtCm::kACIbyLayer;
        return true;
    }
    if (equalAsciiNoCase(part, "BYBLOCK")) {
        index = KtCm::kACIbyBlock;
        return true;
    }
    if (!part.empty() && isDigit(part.front())) {
        long value = 0;
        for (char c : part) {
            if (!isDigit(c))
                return false;
            value = value * 10 + (c - '0');
            // Checked after every digit, so a long run of digits stops before it can overflow.
            if (value > KtCm::kACIbyLayer)
                return false;
        }
        index = static_cast<int>(value);
        return true;
    }
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (equalAsciiNoCase(part, kNames[i])) {
            index = static_cast<int>(i) + 1;
            return true;
        }
    }
    return false;
}

// "r,g,b": digits and exactly two commas, no empty field, each below 256.
bool parseTriple(std::string_view s, std::uint32_t& rgb) {
    // 11 is the length of "255,255,255", the longest valid triple.
    if (s.empty() || !isDigit(s.front()) || s.size() > 11)
        return false;
    std::array<std::uint32_t, 3> values{};
    std::size_t field = 0;
    bool fieldEmpty = true;
    for (char c : s) {
        if (c == ',') {
            if (fieldEmpty || ++field > 2)
                return false;
            fieldEmpty = true;
        } else if (isDigit(c)) {
            values[field] = values[field] * 10 + static_cast<std::uint32_t>(c - '0');
            if (values[field] > 255)
                return false;
            fieldEmpty = false;
        } else {
            return false;
        }
    }
    if (field != 2 || fieldEmpty)
        return false;
    // Red lands in the low byte. For example, "10,20,30" gives 10 + 20*256 + 30*65536 = 1971210.
    rgb = values[0] + values[1] * 256 + values[2] * 65536;
    return true;
}

bool hasBook(const KtCmColor& color) {
    return color.hasBookName() && color.hasColorName();
}

// Returns the first item with the code; any later duplicates are ignored.
resbuf* findItem(resbuf* list, short code) {
    for (resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == code)
            return rb;
    return nullptr;
}

const resbuf* findItem(const resbuf* list, short code) {
    return findItem(const_cast<resbuf*>(list), code);
}

// The caller owns the returned new[] buffer.
char* copyString(std::string_view s) {
    char* p = new char[s.size() + 1];
    s.copy(p, s.size());
    p[s.size()] = '\0';
    return p;
}

// Only items after the head are matched, because each step compares rb->rbnext; the head item
// itself is never removed.
void unlinkAndFree(resbuf* list, resbuf* item) {
    for (resbuf* rb = list; rb; rb = rb->rbnext) {
        if (rb->rbnext == item) {
            rb->rbnext = item->rbnext;
            item->rbnext = nullptr;
            ktutRelRb(item);
            return;
        }
    }
}

void insertAfter(resbuf* where, resbuf* item) {
    item->rbnext = where->rbnext;
    where->rbnext = item;
}

} // namespace

// The index is always written, followed by ";RGB:" for a by-colour colour and ";BOOK:book$name"
// when both names exist. For example: "1;RGB:255,0,0".
std::string qmColorToText(const KtCmColor& color) {
    if (!hasBook(color) && color.hasBookName())
        return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d", static_cast<std::uint16_t>(color.colorIndex()));
    std::string text = buf;
    if (color.isByColor()) {
        std::snprintf(buf, sizeof buf, ";RGB:%d,%d,%d", static_cast<int>(color.red()),
                      static_cast<int>(color.green()), static_cast<int>(color.blue()));
        text += buf;
    }
    if (hasBook(color))
        text += ";BOOK:" + color.bookName() + "$" + color.colorName();
    return text;
}

QmColorTextParts qmParseColorText(const char* text) {
    QmColorTextParts parts;
    if (!text)
        return parts;
    std::string_view all(text);
    // The length cut happens before trimming, so leading spaces count toward the 256 characters.
    all = trimSpaces(all.substr(0, kMaxColorText));

    std::array<std::string_view, 3> fields;
    std::size_t count = 0;
    for (;;) {
        const std::size_t semi = all.find(';');
        // A fourth field means a third ';'. The whole text is then unreadable, even a trailing
        // "a;b;c;".
        if (count == 3)
            return parts; // a third ';'
        fields[count++] = all.substr(0, semi);
        if (semi == std::string_view::npos)
            break;
        all.remove_prefix(semi + 1);
    }

    // An unreadable index leaves result at -1 and ignores the other fields.
    if (!parseIndex(trimSpaces(fields[0]), parts.index))
        return parts;
    parts.result = kQmColorTextIndex;
    if (count < 2 || !startsWithNoCase(fields[1], "RGB:"))
        return parts;
    if (!parseTriple(trimSpaces(fields[1].substr(4)), parts.rgb))
        return parts;
    parts.result = kQmColorTextIndexRgb;
    if (count < 3 || !startsWithNoCase(fields[2], "BOOK:"))
        return parts;
    // The book key is trimmed and cut to kMaxBookKey. It needs a '$' with at least one character
    // on each side, otherwise result stays at 1.
    const std::string_view key = trimSpaces(fields[2].substr(5)).substr(0, kMaxBookKey);
    const std::size_t dollar = key.find('$');
    if (dollar == std::string_view::npos || dollar == 0 || dollar + 1 == key.size())
        return parts;
    parts.bookKey = key;
    parts.result = kQmColorTextIndexRgbBook;
    return parts;
}

void qmColorFromText(const char* text, KtCmColor& color) {
    const QmColorTextParts parts = qmParseColorText(text);
    switch (parts.result) {
    case kQmColorTextIndex:
        if (parts.index == KtCm::kACIbyBlock)
            color.setColorMethod(KtCm::kByBlock);
        else if (parts.index == KtCm::kACIbyLayer)
            color.setColorMethod(KtCm::kByLayer);
        else {
            color.setColorMethod(KtCm::kByACI);
            color.setColorIndex(parts.index);
        }
        return;
    case kQmColorTextIndexRgb:
    case kQmColorTextIndexRgbBook: {
        color.setColorIndex(parts.index);
        // The text keeps red in its low byte, the packed colour in its high byte.
        const std::uint32_t r = parts.rgb & 0xFF, g = (parts.rgb >> 8) & 0xFF,
                            b = (parts.rgb >> 16) & 0xFF;
        // For "255,0,0", parts.rgb is 255, so r is 255 and the value passed is kByColorTop |
        // 0xFF0000.
        color.setColor(kByColorTop | (r << 16) | (g << 8) | b);
        if (parts.result == kQmColorTextIndexRgbBook)
            color.setNamesFromDictionaryKey(parts.bookKey);
        // The method is set last, after the index, the packed colour and the book names.
        color.setColorMethod(KtCm::kByColor);
        return;
    }
    default:
        color.setColorIndex(KtCm::kACIforeground);
        return;
    }
}

std::uint32_t qmColorToPaintValue(const KtCmColor& color) {
    if (color.isByColor())
        return 0x02000000u + color.blue() * 65536u + color.green() * 256u + color.red();
    std::uint32_t rgb = ktcmIndexToRGB(color.colorIndex());
    // By layer and by block have no palette entry; their swatch shows the foreground.
    if (rgb == kKtCmNoRGB)
        rgb = ktcmIndexToRGB(KtCm::kACIforeground);
    // Swaps byte 0 and byte 2 of the palette value. For example, 0x00112233 becomes 0x00332211.
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

int qmColorToGroupList(const KtCmColor& color, resbuf* list) {
    resbuf* aci = findItem(list, 62);
    if (!aci)
        return kRtError;
    resbuf* trueColor = findItem(list, 420);
    resbuf* book = findItem(list, 430);

    const auto index = static_cast<short>(color.colorIndex());
    // A negative 62 stays negative with the new index; a non-negative one takes the index as it
    // is.
    aci->resval.rint = aci->resval.rint < 0 ? static_cast<short>(-index) : index;

    if (color.isByColor()) {
        const auto packed = static_cast<std::int32_t>(color.color() & 0xFFFFFF);
        if (!trueColor) {
            trueColor = ktutNewRb(420);
            // A new 420 goes right after the 62 item, so it is never the head and unlinkAndFree
            // can reach it later.
            insertAfter(aci, trueColor);
        }
        trueColor->resval.rlong = packed;
    } else if (color.isByACI() && trueColor) {
        unlinkAndFree(list, trueColor);
        trueColor = nullptr;
    }

    if (!hasBook(color)) {
        if (book)
            unlinkAndFree(list, book);
        return kRtNorm;
    }
    // The book key is cut to 301 characters before it is stored in 430.
    const std::string key = color.getDictionaryKey().substr(0, 301);
    if (book) {
        delete[] book->resval.rstring;
        book->resval.rstring = copyString(key);
    } else {
        book = ktutNewRb(430);
        book->resval.rstring = copyString(key);
        // A new 430 goes after the 420 when one exists, otherwise after the 62.
        insertAfter(trueColor ? trueColor : aci, book);
    }
    return kRtNorm;
}

int qmColorFromGroupList(const resbuf* list, KtCmColor& color) {
    const resbuf* aci = findItem(list, 62);
    if (!aci)
        return kRtError;
    // The index sets its own method: by block and by layer stay what they are rather than
    // becoming an index colour.
    color.setColorIndex(std::abs(static_cast<int>(aci->resval.rint)));
    const resbuf* trueColor = findItem(list, 420);
    if (!trueColor)
        return kRtNorm;
    // Only the low 24 bits of the 420 value are used, under kByColorTop, matching the packing in
    // qmColorToGroupList.
    color.setColor(kByColorTop | (static_cast<std::uint32_t>(trueColor->resval.rlong) & 0xFFFFFF));
    const resbuf* book = findItem(list, 430);
    if (book && book->resval.rstring)
        color.setNamesFromDictionaryKey(book->resval.rstring);
    color.setColorMethod(KtCm::kByColor);
    return kRtNorm;
}

std::string qmNormalizeBareTriple(std::string_view text) {
    // Only the text after the last space is examined and returned, in every branch. For example,
    // "layer 10,20,30" is reduced to "10,20,30".
    const std::size_t space = text.rfind(' ');
    if (space != std::string_view::npos)
        text.remove_prefix(space + 1);
    // A text that already has a ':' or has no ',' is returned as the last word only, without
    // parsing.
    if (text.find(':') != std::string_view::npos || text.find(',') == std::string_view::npos)
        return std::string(text);
    unsigned r = 0, g = 0, b = 0;
    const std::string triple(text);
    if (std::sscanf(triple.c_str(), "%u,%u,%u", &r, &g, &b) != 3 || r > 255 || g > 255 || b > 255)
        return triple; // not a colour: the reader will call it unreadable
    KtCmColor nearest;
    nearest.setColor(kByColorTop | (r << 16) | (g << 8) | b);
    char buf[64];
    // The index is whatever colorIndex reports after the true colour is set. "10,20,30" becomes
    // "N;RGB:10,20,30", where N is that index.
    std::snprintf(buf, sizeof buf, "%d;%s:%u,%u,%u", nearest.colorIndex(), "RGB", r, g, b);
    return buf;
}

std::string qmStateColorDisplayText(std::string_view text) {
    const std::string normalized = qmNormalizeBareTriple(text);
    KtCmColor color;
    qmColorFromText(normalized.c_str(), color);
    // An unreadable text has already become colour index 7 in qmColorFromText. The display name is
    // cut to 256 characters.
    return color.colorNameForDisplay().substr(0, 256);
}
