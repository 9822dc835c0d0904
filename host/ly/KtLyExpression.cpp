/*
 * Compiles a layer filter expression into rows of typed tests and checks layer records against
 * them. compile trims the text, splits it on " OR " into rows and each row on " AND " into terms,
 * then parseTerm turns each KEY==VALUE into a Term. A Term holds one of: a flag, a wildcard
 * matcher, a lineweight in hundredths of a millimetre, or a colour in one of four forms. accepts
 * passes a layer when every term of any one row passes, with testTerm dispatching by key and
 * testColor handling colours. A term that cannot be parsed empties the rows and marks the whole
 * expression invalid, so it accepts nothing.
 */
#include "KtLyExpression.h"

#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLayoutManager.h"
#include "KtDbNames.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

// Returns an empty view when every character is in chars, so "  \t" yields "" rather than a view
// of one blank.
std::string_view trim(std::string_view s, std::string_view chars = " \t\r\n") {
    const std::size_t b = s.find_first_not_of(chars);
    if (b == std::string_view::npos)
        return {};
    // The length runs from the first to the last kept character inclusive, e.g. " ab " gives b=1,
    // last=2, so substr(1, 2).
    return s.substr(b, s.find_last_not_of(chars) - b + 1);
}

// The pieces of text between exact separators.
std::vector<std::string_view> splitAt(std::string_view text, std::string_view separator) {
    // Always yields at least one piece: empty text gives one empty piece, and a separator at
    // either end gives an empty piece there. Separators are matched case-sensitively, so " or "
    // does not split.
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + separator.size());
    }
}

// Only a is folded to upper case, so upper must already be upper case, e.g. ("true", "TRUE") is
// equal but ("TRUE", "true") is not.
bool equalsAscii(std::string_view a, std::string_view upper) {
    if (a.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i])
            return false;
    }
    return true;
}

bool startsWithAscii(std::string_view a, std::string_view upper) {
    return a.size() >= upper.size() && equalsAscii(a.substr(0, upper.size()), upper);
}

// Strips one leading '+', which from_chars rejects, and requires the whole trimmed text to be
// consumed, so "12x" and "" fail while " +7 " gives 7.
template <class T> bool parseNumber(std::string_view s, T& value) {
    s = trim(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, value);
    return !s.empty() && ec == std::errc() && ptr == end;
}

using Key = KtLyCompiledExpression::Key;
struct KeyName {
    std::string_view text;
    Key key;
};
// Key text is compared exactly, so "name" is an unknown key; NEWVPFROZEN and VPFROZEN cannot clash
// because there is no prefix matching.
constexpr std::array<KeyName, 12> kKeys{{
    {"NAME", Key::kName},
    {"LINETYPE", Key::kLinetype},
    {"PLOTSTYLENAME", Key::kPlotStyleName},
    {"COLOR", Key::kColor},
    {"LINEWEIGHT", Key::kLineWeight},
    {"USED", Key::kUsed},
    {"OFF", Key::kOff},
    {"FROZEN", Key::kFrozen},
    {"LOCKED", Key::kLocked},
    {"PLOTTABLE", Key::kPlottable},
    {"NEWVPFROZEN", Key::kNewVpFrozen},
    {"VPFROZEN", Key::kVpFrozen},
}};

// Anything but the five value keys counts as boolean, so a key added to the enum is parsed as TRUE
// or FALSE unless it is listed here.
bool isBooleanKey(Key k) {
    return k != Key::kName && k != Key::kLinetype && k != Key::kPlotStyleName && k != Key::kColor &&
           k != Key::kLineWeight;
}

// How much a test of the key costs, roughly: one group read, a colour, a walk of a text.
int cost(Key k) {
    // LINEWEIGHT and the plain flags fall to 0, COLOR is 1, and the text-pattern keys and
    // VPFROZEN, which opens the current viewport, are 2.
    switch (k) {
    case Key::kColor:
        return 1;
    case Key::kName:
    case Key::kLinetype:
    case Key::kPlotStyleName:
    case Key::kVpFrozen:
        return 2;
    default:
        return 0;
    }
}

// "r,g,b" with each part 0..255.
bool parseTriple(std::string_view s, std::uint32_t& rgb) {
    // Packs the parts high byte first, e.g. "10,20,30" gives 0x0A141E; two or four parts, or any
    // part outside 0..255, fail.
    std::vector<std::string_view> parts = splitAt(s, ",");
    if (parts.size() != 3)
        return false;
    rgb = 0;
    for (std::string_view p : parts) {
        int v = 0;
        if (!parseNumber(p, v) || v < 0 || v > 255)
            return false;
        rgb = (rgb << 8) | static_cast<std::uint32_t>(v);
    }
    return true;
}

std::string rgbText(std::uint32_t rgb) {
    // The inverse of parseTriple with no spaces, e.g. 0x0A141E gives "RGB:10,20,30", which is the
    // text a COLOR pattern is matched against.
    return "RGB:" + std::to_string((rgb >> 16) & 0xFF) + "," + std::to_string((rgb >> 8) & 0xFF) +
           "," + std::to_string(rgb & 0xFF);
}

// False when the layer has no database or the current viewport id does not open as a viewport.
bool frozenInCurrentViewport(const KtDbLayerTableRecord* layer) {
    KtDbDatabase* db = layer->database();
    if (!db)
        return false;
    const auto* vp = KtDbViewport::cast(ktdbStubObject(KtDbLayoutManager(db).currentViewportId()));
    return vp && vp->isLayerFrozenInViewport(layer->objectId());
}

} // namespace

std::unique_ptr<KtLyCompiledExpression> KtLyCompiledExpression::compile(std::string_view expression,
                                                                        std::string& error) {
    // The returned object is never null; a parse failure is reported through valid() and error,
    // not by a null result.
    auto compiled = std::make_unique<KtLyCompiledExpression>();
    error.clear();
    // The split ignores quotes, so a quoted value containing " OR " or " AND " is cut there as
    // well.
    for (std::string_view rowText : splitAt(trim(expression), " OR ")) {
        rowText = trim(rowText);
        // Blank rows are skipped, so an all-blank expression leaves no rows and accepts every
        // layer.
        if (rowText.empty())
            continue;
        Row row;
        for (std::string_view termText : splitAt(rowText, " AND ")) {
            Term term;
            // parseTerm has already written error; clearing the rows and valid_ together makes
            // accepts return false for every layer.
            if (!parseTerm(termText, term, error)) {
                compiled->rows_.clear();
                compiled->valid_ = false;
                return compiled;
            }
            row.push_back(std::move(term));
        }
        // Terms of a row all have to pass, in any order: the flags read one group, a pattern
        // walks a name, so the cheap tests go first and usually decide.
        std::stable_sort(row.begin(), row.end(),
                         [](const Term& a, const Term& b) { return cost(a.key) < cost(b.key); });
        compiled->rows_.push_back(std::move(row));
    }
    return compiled;
}

// The key is the text before the first "==", and the value is trimmed of blanks and then of any
// double quotes at either end, so NAME==A and NAME=="A" parse alike.
bool KtLyCompiledExpression::parseTerm(std::string_view text, Term& term, std::string& error) {
    const std::size_t eq = text.find("==");
    const std::string_view keyText = eq == std::string_view::npos ? text : trim(text.substr(0, eq));
    if (eq == std::string_view::npos || keyText.empty()) {
        error = "the term \"" + std::string(trim(text)) + "\" is not of the form KEY==\"VALUE\"";
        return false;
    }
    const std::string_view value = trim(trim(text.substr(eq + 2)), "\"");
    const KeyName* found = nullptr;
    for (const KeyName& k : kKeys)
        if (k.text == keyText)
            found = &k;
    if (!found) {
        error = "unknown key \"" + std::string(keyText) + "\"";
        return false;
    }
    term.key = found->key;
    // TRUE and FALSE are case-insensitive; any other value is an error.
    if (isBooleanKey(term.key)) {
        if (!equalsAscii(value, "TRUE") && !equalsAscii(value, "FALSE")) {
            error =
                std::string(keyText) + " takes TRUE or FALSE, not \"" + std::string(value) + "\"";
            return false;
        }
        term.flag = equalsAscii(value, "TRUE");
        return true;
    }
    switch (term.key) {
    case Key::kLineWeight: {
        std::string_view number = value;
        // An optional trailing "MM", in any case, is dropped, e.g. "0.25mm" becomes 0.25 and is
        // stored as lround(25.0) = 25 hundredths.
        if (number.size() > 2 && equalsAscii(number.substr(number.size() - 2), "MM"))
            number = number.substr(0, number.size() - 2);
        double mm = 0;
        if (!parseNumber(number, mm) || std::fabs(mm) > 100) {
            error = "LINEWEIGHT takes millimetres, not \"" + std::string(value) + "\"";
            return false;
        }
        term.index = static_cast<int>(std::lround(mm * 100));
        return true;
    }
    case Key::kColor: {
        // Colour forms are tried in order: a ";BOOK:" part, "RGB:" found anywhere with a valid
        // triple, an "rgb:" prefix in any case, an index of 1..255, and a '$' name without
        // wildcards; anything else becomes a pattern.
        std::string_view v = trim(value, " ;");
        int index = 0;
        const std::size_t book = v.find(";BOOK:");
        const std::size_t rgb = v.find("RGB:");
        if (book != std::string_view::npos) {
            term.colorForm = ColorForm::kBook;
            term.bookKey = ktdbFoldCase(v.substr(book + 6));
        } else if (rgb != std::string_view::npos && parseTriple(v.substr(rgb + 4), term.rgb)) {
            term.colorForm = ColorForm::kRgb;
        } else if (startsWithAscii(v, "RGB:") && parseTriple(v.substr(4), term.rgb)) {
            term.colorForm = ColorForm::kRgb;
        } else if (parseNumber(v, index) && index >= 1 && index <= 255) {
            term.colorForm = ColorForm::kIndex;
            term.index = index;
        } else if (v.find('$') != std::string_view::npos && !ktedHasWildcard(v)) {
            term.colorForm = ColorForm::kBook;
            term.bookKey = ktdbFoldCase(v);
        } else {
            // A pattern over the colour's texts; its commas belong to "RGB:r,g,b", not to a
            // list of patterns.
            std::string escaped;
            // Each comma gets a backquote before it, e.g. "RGB:1,2,*" becomes "RGB:1`,2`,*", so
            // the matcher takes the commas literally.
            for (char c : v) {
                if (c == ',')
                    escaped += '`';
                escaped += c;
            }
            term.pattern = std::make_shared<KtEdWildcardMatcher>(escaped);
        }
        return true;
    }
    default:
        // NAME, LINETYPE and PLOTSTYLENAME always compile to a pattern; no value is rejected for
        // them.
        term.pattern = std::make_shared<KtEdWildcardMatcher>(value);
        return true;
    }
}

bool KtLyCompiledExpression::accepts(const KtDbLayerTableRecord* layer) const {
    // A null layer or an invalid expression is rejected before the empty-rows case, so a failed
    // compile never accepts.
    if (!layer || !valid_)
        return false;
    if (rows_.empty())
        return true;
    // Rows are ORed and their terms ANDed; a row stops at its first failing term, which after
    // sorting is the cheapest one.
    for (const Row& row : rows_) {
        bool all = true;
        for (const Term& term : row)
            if (!testTerm(term, layer)) {
                all = false;
                break;
            }
        if (all)
            return true;
    }
    return false;
}

// An index matches only a layer without a true colour, and RGB only a layer with an equal true
// colour. A book name is compared case-folded, and an empty book name never matches.
bool KtLyCompiledExpression::testColor(const Term& term, const KtDbLayerTableRecord* layer) {
    const std::optional<std::uint32_t> rgb = layer->trueColor();
    switch (term.colorForm) {
    case ColorForm::kIndex:
        return !rgb && layer->colorIndex() == term.index;
    case ColorForm::kRgb:
        return rgb && *rgb == term.rgb;
    case ColorForm::kBook: {
        const std::string book = layer->colorBookName();
        return !book.empty() && ktdbFoldCase(book) == term.bookKey;
    }
    case ColorForm::kPattern:
        break;
    }
    // A pattern sees the decimal index, e.g. "7", when the layer has no true colour; otherwise it
    // sees "RGB:r,g,b" and then the book name.
    if (!rgb)
        return term.pattern->matches(std::to_string(layer->colorIndex()));
    if (term.pattern->matches(rgbText(*rgb)))
        return true;
    const std::string book = layer->colorBookName();
    return !book.empty() && term.pattern->matches(book);
}

bool KtLyCompiledExpression::testTerm(const Term& term, const KtDbLayerTableRecord* layer) {
    switch (term.key) {
    case Key::kName:
        return term.pattern->matches(layer->name());
    case Key::kLinetype:
        return term.pattern->matches(layer->linetypeName());
    case Key::kPlotStyleName:
        return term.pattern->matches(layer->plotStyleName());
    case Key::kColor:
        return testColor(term, layer);
    case Key::kLineWeight:
        // term.index holds hundredths of a millimetre and is compared to lineWeight() directly,
        // with no rounding.
        return layer->lineWeight() == term.index;
    case Key::kUsed:
        return layer->isInUse() == term.flag;
    case Key::kOff:
        return layer->isOff() == term.flag;
    case Key::kFrozen:
        return layer->isFrozen() == term.flag;
    case Key::kLocked:
        return layer->isLocked() == term.flag;
    case Key::kPlottable:
        return layer->isPlottable() == term.flag;
    case Key::kNewVpFrozen:
        return layer->VPDFLT() == term.flag;
    case Key::kVpFrozen:
        return frozenInCurrentViewport(layer) == term.flag;
    }
    // Reached only for a Key value outside the enumerators.
    return false;
}
