/*
 * Turns a filter's grid rows into its expression text and back. Each row becomes key=="value"
 * terms joined by " AND ", and rows are joined by " OR ". maps_ holds one key-to-value map per row
 * and links the calls: write updates it from the grid, read rebuilds it from text, gridRows turns
 * it into cells, and duplicateRow and deleteRow edit it. The settings given at construction fix
 * the columns shown, the lineweight unit and the colour names used for cells.
 */
#include "filters/QmFilterExpression.h"

#include "KtCmColor.h"
#include "KtDbDatabase.h"
#include "KtDbNames.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "layers/QmPropertyText.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace {

constexpr std::string_view kRowSeparator = " OR ";
constexpr std::string_view kTermSeparator = " AND ";
constexpr std::string_view kWhite = " \t\r\n";
constexpr std::string_view kMillimetreSuffix = " mm";
constexpr std::string_view kInchSuffix = "\"";
constexpr double kMillimetresPerInch = 25.4;

// Text made only of those characters gives an empty view.
std::string_view trimmed(std::string_view s, std::string_view chars = kWhite) {
    const auto first = s.find_first_not_of(chars);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(chars);
    return s.substr(first, last - first + 1);
}

std::string_view trimmedRight(std::string_view s, std::string_view chars) {
    // Strips any trailing characters from the set, not a suffix: " AND" removes spaces, A, N and
    // D. Each term ends with a closing quote, which stops the strip.
    const auto last = s.find_last_not_of(chars);
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Numbers are written and read in the C form whatever the user's locale: the expression is
// stored in the drawing.
std::string fixed(double value, int decimals) {
    char buf[64];
    const auto result =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, result.ptr);
}

// The whole text as a number, or nothing.
std::optional<double> number(std::string_view text) {
    text = trimmed(text);
    // A leading '+' is dropped because from_chars refuses it: "+1.5" gives 1.5, while "1.5x" and
    // "" give nothing.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// An empty or "*" cell asks for no condition, so it writes no term.
bool isAny(const std::string& text) {
    return text.empty() || text == "*";
}

// "r,g,b": three numbers of at most three digits each, separated by commas.
bool isBareTriple(std::string_view text) {
    // "255,0,12" passes; "1,,2", "1,2" and "1000,0,0" fail.
    int commas = 0, digits = 0;
    for (char c : text) {
        if (c == ',') {
            if (digits == 0)
                return false;
            ++commas;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 3) {
            ++digits;
        } else {
            return false;
        }
    }
    return commas == 2 && digits > 0;
}

// Folds only ASCII letters, so TRUE and FALSE match in any case.
bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

// Each key's text, its grid column and, for yes/no columns, the images that mean TRUE and FALSE;
// -1 marks a column compared by its text.
const std::array<QmFilterKey, 12> kQmFilterKeys = {{
    {"USED", kQmFilterColStatus, QmRes::kImgInUse, QmRes::kImgNotInUse},
    {"NAME", kQmFilterColName, -1, -1},
    {"OFF", kQmFilterColOn, QmRes::kImgOff, QmRes::kImgOn},
    {"FROZEN", kQmFilterColFreeze, QmRes::kImgFrozen, QmRes::kImgThawed},
    {"LOCKED", kQmFilterColLock, QmRes::kImgLocked, QmRes::kImgUnlocked},
    {"COLOR", kQmFilterColColor, -1, -1},
    {"LINETYPE", kQmFilterColLinetype, -1, -1},
    {"LINEWEIGHT", kQmFilterColLineweight, -1, -1},
    {"PLOTSTYLENAME", kQmFilterColPlotStyle, -1, -1},
    {"PLOTTABLE", kQmFilterColPlot, QmRes::kImgPlottable, QmRes::kImgNotPlottable},
    {"NEWVPFROZEN", kQmFilterColNewVpFreeze, QmRes::kImgVpFrozen, QmRes::kImgVpThawed},
    {"VPFROZEN", kQmFilterColVpFreeze, QmRes::kImgVpFrozen, QmRes::kImgVpThawed},
}};

QmFilterExpressionSettings qmFilterExpressionSettings(KtDbDatabase* db) {
    QmFilterExpressionSettings settings;
    // No database counts as model space.
    settings.modelSpace = !db || db->tilemode();
    settings.millimetres = qmLineweightDialogUsesMillimetres(qmReadLwunits());
    settings.colorNames = ktcmGetLocalizedColorNames();
    settings.defaultLineweight = LoadModuleString(QmRes::kLineweightDefault);
    return settings;
}

QmFilterExpression::QmFilterExpression(QmFilterExpressionSettings settings)
    : settings_(std::move(settings)) {}

int QmFilterExpression::columnCount() const {
    return settings_.modelSpace ? kQmFilterColumnsModel : kQmFilterColumnsLayout;
}

bool QmFilterExpression::keyShown(const QmFilterKey& key) const {
    // Keys whose column lies beyond the space's column count are left out of both writing and
    // showing.
    return key.column < columnCount();
}

std::string QmFilterExpression::colorValue(const std::string& cellText) const {
    if (isAny(cellText))
        return {};
    // Only names 1 to 7 are checked, ignoring case, and empty names never match; a cell equal to
    // name 3 writes "3".
    for (int index = 1; index <= 7; ++index)
        if (!settings_.colorNames[static_cast<std::size_t>(index)].empty() &&
            ktdbEqualNoCase(cellText, settings_.colorNames[static_cast<std::size_t>(index)]))
            return std::to_string(index);
    // A true colour typed as "r,g,b" is written in the form filters compare true colours by;
    // bare, it would match no layer.
    if (isBareTriple(cellText))
        return "RGB:" + cellText;
    return cellText;
}

std::string QmFilterExpression::lineweightValue(const std::string& cellText) const {
    if (isAny(cellText))
        return {};
    // The settings' default text is written as -0.03, which valueCell shows as the default text
    // again because it is negative.
    if (cellText == settings_.defaultLineweight)
        return "-0.03";
    const std::string_view text(cellText);
    // Millimetres drop the suffix and keep the number as typed. Inches are converted: "0.01\""
    // gives 0.254, written as "0.25".
    if (endsWith(text, kMillimetreSuffix))
        return std::string(text.substr(0, text.size() - kMillimetreSuffix.size()));
    if (endsWith(text, kInchSuffix)) {
        const auto inches = number(text.substr(0, text.size() - kInchSuffix.size()));
        // A number the user mistyped before the inch mark stays as typed rather than
        // turning into a lineweight nobody chose.
        if (!inches)
            return cellText;
        return fixed(*inches * kMillimetresPerInch, 2);
    }
    return cellText;
}

std::string QmFilterExpression::colorCellText(const std::string& value) const {
    for (int index = 1; index <= 7; ++index)
        if (value == std::to_string(index) &&
            !settings_.colorNames[static_cast<std::size_t>(index)].empty())
            return settings_.colorNames[static_cast<std::size_t>(index)];
    return value;
}

std::string QmFilterExpression::lineweightCellText(double millimetres) const {
    // Negative values show the default text; 0.25 shows as "0.25 mm", or in inches 0.25/25.4 =
    // 0.00984 as "0.010\"".
    if (millimetres < 0)
        return settings_.defaultLineweight;
    if (settings_.millimetres)
        return fixed(millimetres, 2) + std::string(kMillimetreSuffix);
    return fixed(millimetres / kMillimetresPerInch, 3) + std::string(kInchSuffix);
}

std::string QmFilterExpression::lineweightCellTextFromDialog(int hundredths) const {
    // The three special values are checked first, and any other negative shows the default. 25
    // hundredths give "0.25 mm", or 25/2540 as "0.010\"".
    switch (hundredths) {
    case kQmLineweightDefault:
        return settings_.defaultLineweight;
    case kQmLineweightByBlock:
        return "ByBlock";
    case kQmLineweightByLayer:
        return "ByLayer";
    default:
        break;
    }
    if (hundredths < 0)
        return settings_.defaultLineweight;
    if (settings_.millimetres)
        return fixed(hundredths / 100.0, 2) + std::string(kMillimetreSuffix);
    return fixed(hundredths / 2540.0, 3) + std::string(kInchSuffix);
}

int QmFilterExpression::lineweightDialogValue(const std::string& cellText) const {
    // Only a text ending in the current unit's suffix is read. "0.25 mm" gives 0.25*100+0.5 =
    // 25.5, cut to 25, so adding 0.5 rounds to the nearest.
    const std::string_view suffix = settings_.millimetres ? kMillimetreSuffix : kInchSuffix;
    const std::string_view text(cellText);
    if (!endsWith(text, suffix))
        return kQmLineweightDefault;
    const auto value = number(text.substr(0, text.size() - suffix.size()));
    if (!value || *value < 0)
        return kQmLineweightDefault;
    const double hundredths = *value * (settings_.millimetres ? 100.0 : 2540.0) + 0.5;
    // The dialog only knows lineweights that fit its 16-bit values.
    if (hundredths > 32767)
        return kQmLineweightDefault;
    return static_cast<int>(hundredths);
}

std::string QmFilterExpression::cellValue(const QmFilterKey& key, const QmGridCell& cell) const {
    // Yes/no keys write TRUE or FALSE by the image in the cell; any other image writes no term.
    if (key.trueImage >= 0) {
        if (cell.image == key.trueImage)
            return "TRUE";
        if (cell.image == key.falseImage)
            return "FALSE";
        return {};
    }
    switch (key.column) {
    case kQmFilterColColor:
        return colorValue(cell.text);
    case kQmFilterColLineweight:
        return lineweightValue(cell.text);
    default:
        return isAny(cell.text) ? std::string() : cell.text;
    }
}

std::string QmFilterExpression::write(const std::vector<QmGridRow>& gridRows) {
    // The last grid row is the empty one for new entries and is never written; maps_ shrinks or
    // grows to match the rows before it.
    const std::size_t rowCount = gridRows.empty() ? 0 : gridRows.size() - 1;
    maps_.resize(rowCount);
    std::string expression;
    for (std::size_t r = 0; r < rowCount; ++r) {
        QmFilterRowMap& map = maps_[r];
        const QmGridRow& row = gridRows[r];
        // Only shown keys are touched, so entries read for unknown or hidden keys stay in the map
        // and are written again.
        for (const QmFilterKey& key : kQmFilterKeys) {
            if (!keyShown(key))
                continue;
            const auto column = static_cast<std::size_t>(key.column);
            // A row with fewer cells than the key's column gives an empty value, which removes the
            // key.
            const std::string value = column < row.size() ? cellValue(key, row[column]) : "";
            if (value.empty())
                map.erase(key.key);
            else
                map[key.key] = value;
        }
        // Every term gets a trailing " AND " that the trim below removes; a row whose map is empty
        // adds nothing.
        std::string text;
        for (const auto& [key, value] : map)
            text += key + "==\"" + value + "\"" + std::string(kTermSeparator);
        const std::string_view rowText = trimmed(trimmedRight(text, " AND"));
        if (!rowText.empty())
            expression += std::string(rowText) + std::string(kRowSeparator);
    }
    // The last " OR " is removed the same way; the closing quote of the last term stops the trim.
    return std::string(trimmedRight(expression, " OR"));
}

void QmFilterExpression::read(std::string_view expression) {
    maps_.clear();
    // Rows split at each literal " OR " and terms at " AND ", in that case and with those spaces;
    // blank pieces give no row.
    std::string_view rest = trimmed(expression);
    while (!rest.empty()) {
        const auto cut = rest.find(kRowSeparator);
        const std::string_view piece = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view()
                                             : trimmed(rest.substr(cut + kRowSeparator.size()));
        if (trimmed(piece).empty())
            continue;
        QmFilterRowMap map;
        std::string_view terms = piece;
        while (true) {
            const auto termCut = terms.find(kTermSeparator);
            const std::string_view term = terms.substr(0, termCut);
            const auto equals = term.find("==");
            // A term without "==", or beginning with it, is dropped; a key given twice keeps its
            // last value.
            if (equals != std::string_view::npos && equals != 0) {
                const std::string_view key = trimmed(term.substr(0, equals));
                // Whitespace is trimmed outside the quotes only, so spaces inside a quoted value
                // are kept.
                const std::string_view value = trimmed(trimmed(term.substr(equals + 2), "\""));
                map[std::string(key)] = std::string(value);
            }
            if (termCut == std::string_view::npos)
                break;
            terms = terms.substr(termCut + kTermSeparator.size());
        }
        maps_.push_back(std::move(map));
    }
}

QmGridCell QmFilterExpression::valueCell(const QmFilterKey& key, const std::string& value) const {
    // TRUE and FALSE match in any case; another value shows no image.
    if (key.trueImage >= 0) {
        if (equalsAsciiNoCase(value, "TRUE"))
            return {"", key.trueImage};
        if (equalsAsciiNoCase(value, "FALSE"))
            return {"", key.falseImage};
        return {"", -1};
    }
    switch (key.column) {
    case kQmFilterColColor:
        return {colorCellText(value), kQmFilterImageColor};
    case kQmFilterColLineweight: {
        // A value that is no number (typed by hand) is shown as it stands, so that it is
        // written back unchanged instead of as 0.00.
        const auto millimetres = number(value);
        return {millimetres ? lineweightCellText(*millimetres) : value, kQmFilterImageLineweight};
    }
    default:
        return {value, -1};
    }
}

std::vector<QmGridRow> QmFilterExpression::gridRows() const {
    const auto columns = static_cast<std::size_t>(columnCount());
    std::vector<QmGridRow> rows;
    rows.reserve(maps_.size() + 1);
    // Each map gives one row. Keys with a blank name or value, unknown keys and hidden keys leave
    // their cells empty but stay in maps_.
    for (const QmFilterRowMap& map : maps_) {
        QmGridRow row(columns);
        for (const auto& [key, value] : map) {
            if (trimmed(key).empty() || trimmed(value).empty())
                continue;
            for (const QmFilterKey& known : kQmFilterKeys)
                if (key == known.key && keyShown(known))
                    row[static_cast<std::size_t>(known.column)] = valueCell(known, value);
        }
        rows.push_back(std::move(row));
    }
    // The trailing empty row is the one write skips.
    rows.emplace_back(columns);
    return rows;
}

bool QmFilterExpression::duplicateRow(std::size_t row) {
    if (row >= maps_.size())
        return false;
    // The copy goes to the end, not next to its source.
    maps_.push_back(maps_[row]);
    return true;
}

bool QmFilterExpression::deleteRow(std::size_t row) {
    // Out-of-range rows change nothing and report false.
    if (row >= maps_.size())
        return false;
    maps_.erase(maps_.begin() + static_cast<std::ptrdiff_t>(row));
    return true;
}
