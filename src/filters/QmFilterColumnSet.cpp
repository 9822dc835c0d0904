/*
 * Builds the filter dialog's preview columns. The defaults come from three tables indexed alike. A
 * stored set replaces them only when every column's Index and Width values read as numbers and the
 * indices are the places 0 to n-1, once each. Any failure returns the defaults whole, so stored
 * and default values never mix.
 */
#include "filters/QmFilterColumnSet.h"

#include "BriskoSettings.h"
#include "QmResourceIds.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

constexpr std::array<const char*, 13> kValueNames = {
    "Status",     "Name",      "On",   "Freeze",      "Lock",  "Color",   "LineType",
    "LineWeight", "PlotStyle", "Plot", "NewVpFreeze", "Descr", "VpFreeze"};

constexpr std::array<int, 13> kTitles = {
    QmRes::kColStatus,    QmRes::kColName,  QmRes::kColOn,          QmRes::kColFreeze,
    QmRes::kColLock,      QmRes::kColColor, QmRes::kColLinetype,    QmRes::kColLineweight,
    QmRes::kColPlotStyle, QmRes::kColPlot,  QmRes::kColNewVpFreeze, QmRes::kColDescription,
    QmRes::kColVpFreeze};

constexpr std::array<int, 13> kWidths = {30, 70, 30, 40, 35, 60, 80, 80, 60, 40, 60, 90, 60};

// The stored texts are at most 520 bytes; a longer one is no number the dialog wrote.
constexpr std::size_t kValueLimit = 520;

// Leading spaces are skipped, but the number must end the text: " 12" reads 12, while "12 " and
// "+12" fail. A minus sign is read, so negatives pass here.
bool readNumber(const BriskoRegKey& key, const std::string& name, int& value) {
    std::string text;
    if (key.getString(name, text) != Morv::eOk || text.size() > kValueLimit)
        return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    while (first < last && *first == ' ')
        ++first;
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last;
}

} // namespace

std::string qmFilterColumnSetKey(const std::string& settingsKey, bool modelSpace) {
    return settingsKey + "\\QmLayerFilterPropDlg\\" +
           (modelSpace ? "GlobalColumnSets" : "ViewportColumnSets");
}

QmFilterColumnSet qmDefaultFilterColumnSet(bool modelSpace) {
    // Model space leaves out the last column, VpFreeze.
    const std::size_t count = modelSpace ? 12 : 13;
    QmFilterColumnSet set;
    set.titleIds.assign(kTitles.begin(), kTitles.begin() + static_cast<std::ptrdiff_t>(count));
    set.widths.assign(kWidths.begin(), kWidths.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        set.positions.push_back(static_cast<int>(i));
    // In a layout the viewport freeze column stands before the description.
    if (!modelSpace) {
        // Description (column 11) shows at place 12, and VpFreeze (column 12) at place 11.
        set.positions[11] = 12;
        set.positions[12] = 11;
    }
    return set;
}

QmFilterColumnSet qmReadFilterColumnSet(const std::string& settingsKey, bool modelSpace) {
    QmFilterColumnSet set = qmDefaultFilterColumnSet(modelSpace);
    if (settingsKey.empty())
        return set;
    BriskoRegKey key;
    if (key.open(qmFilterColumnSetKey(settingsKey, modelSpace)) != Morv::eOk)
        return set;
    QmFilterColumnSet stored = set;
    for (std::size_t i = 0; i < set.titleIds.size(); ++i) {
        // The value names are the column's name plus Index or Width, for example LockIndex and
        // LockWidth.
        const std::string name = kValueNames[i];
        if (!readNumber(key, name + "Index", stored.positions[i]) ||
            !readNumber(key, name + "Width", stored.widths[i]) || stored.widths[i] < 0)
            return set;
    }
    // Each column needs a place of its own, or the list could not show them all.
    std::vector<int> places = stored.positions;
    // Sorted, the places must read 0, 1, 2 and so on: {0,2,2} fails at 1, and a negative or too
    // large index fails too.
    std::sort(places.begin(), places.end());
    for (std::size_t i = 0; i < places.size(); ++i)
        if (places[i] != static_cast<int>(i))
            return set;
    stored.stored = true;
    return stored;
}
