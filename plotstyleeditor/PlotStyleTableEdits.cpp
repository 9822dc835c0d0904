/*
 * Edits a plot style table without any window. open loads the table through MorvPlotManager into a
 * local and adopts it only on success, and save writes table_ back to the remembered path. The
 * setters and the style add and delete calls check their input before touching table_, and each
 * failing call fills why and returns false. A change that alters the table sets modified_, which
 * only open and a successful save clear; until an open succeeds, every call works on an empty
 * default table.
 */
#include "PlotStyleTableEdits.h"

#include "KtDbNames.h"
#include "MorvPlotManager.h"

#include <utility>

namespace {

bool inRange(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value >= low && value <= high;
}

std::string trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // Keeps the span from the first to the last non-blank: "  Plot 1 \t" has its first at 2 and
    // its last at 7, giving substr(2, 6) = "Plot 1".
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool oneLine(const std::string& s) {
    // The length 3 makes the NUL a member of the search set; a plain literal would end at the
    // '\0'.
    return s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

} // namespace

bool PlotStyleTableEdits::open(const std::string& path, std::string& why) {
    BriskoPlotStyleTable table;
    if (!MorvPlotManager::LoadPlotStyleTable(path, table, &why)) {
        // A failed load leaves an empty table and no path, so save refuses until a later open
        // succeeds.
        table_ = BriskoPlotStyleTable();
        path_.clear();
        modified_ = false;
        return false;
    }
    table_ = std::move(table);
    path_ = path;
    modified_ = false;
    return true;
}

bool PlotStyleTableEdits::save(std::string& why) {
    // path_ is empty before any successful open and after a failed one.
    if (path_.empty()) {
        why = "no table is open";
        return false;
    }
    // modified_ stays set when the write fails, so the changes still count as unsaved.
    if (!MorvPlotManager::SavePlotStyleTable(path_, table_, why))
        return false;
    modified_ = false;
    return true;
}

bool PlotStyleTableEdits::checkValue(Property property, std::int32_t value,
                                     std::string& why) const {
    bool ok = false;
    switch (property) {
    case Property::kColor:
        // The unsigned casts make the high-bit colour words compare as the hex limits intend. Any
        // 0xC2 top byte passes, but an index colour needs its low byte to be 1 to 255, so
        // 0xC3000000 and 0xC3000100 are refused.
        ok = value == BriskoPlotStyle::kObjectColor ||
             (static_cast<std::uint32_t>(value) >> 24) == 0xC2u ||
             (static_cast<std::uint32_t>(value) >= 0xC3000001u &&
              static_cast<std::uint32_t>(value) <= 0xC30000FFu);
        break;
    case Property::kScreen:
        ok = inRange(value, 0, 100);
        break;
    case Property::kPhysicalPen:
        ok = inRange(value, 0, 32);
        break;
    case Property::kVirtualPen:
        ok = inRange(value, 0, 255);
        break;
    case Property::kLinetype:
        ok = inRange(value, 0, BriskoPlotStyle::kObjectLinetype);
        break;
    case Property::kLineweight:
        ok = value == BriskoPlotStyle::kObjectLineweight ||
             (value >= 0 && static_cast<std::size_t>(value) < table_.lineweights.size());
        break;
    case Property::kEndStyle:
        ok = inRange(value, 0, BriskoPlotStyle::kObjectEndStyle);
        break;
    case Property::kJoinStyle:
        ok = inRange(value, 0, 3) || value == BriskoPlotStyle::kObjectJoinStyle;
        break;
    case Property::kFillStyle:
        ok = inRange(value, 64, BriskoPlotStyle::kObjectFillStyle);
        break;
    }
    if (!ok)
        why = std::to_string(value) + " is not a value of this property";
    return ok;
}

bool PlotStyleTableEdits::setProperty(std::size_t index, Property property, std::int32_t value,
                                      std::string& why) {
    if (index >= table_.styles.size()) {
        why = "there is no such style";
        return false;
    }
    // The check runs before any write, so a refused value leaves the style as it was.
    if (!checkValue(property, value, why))
        return false;
    BriskoPlotStyle& s = table_.styles[index];
    // Every case of the switch below sets field before it is dereferenced.
    int* field = nullptr;
    switch (property) {
    case Property::kColor:
        // The colour is held twice, as the style's colour and as the colour of its mode.
        if (s.color != value || s.modeColor != value)
            modified_ = true;
        s.color = value;
        s.modeColor = value;
        return true;
    case Property::kScreen:
        field = &s.screen;
        break;
    case Property::kPhysicalPen:
        field = &s.physicalPenNumber;
        break;
    case Property::kVirtualPen:
        field = &s.virtualPenNumber;
        break;
    case Property::kLinetype:
        field = &s.linetype;
        break;
    case Property::kLineweight:
        field = &s.lineweight;
        break;
    case Property::kEndStyle:
        field = &s.endStyle;
        break;
    case Property::kJoinStyle:
        field = &s.joinStyle;
        break;
    case Property::kFillStyle:
        field = &s.fillStyle;
        break;
    }
    // modified_ is raised only by a real change, so writing back the current value leaves the
    // table unmodified.
    if (*field != value)
        modified_ = true;
    *field = value;
    return true;
}

bool PlotStyleTableEdits::setDescription(std::size_t index, const std::string& text,
                                         std::string& why) {
    if (index >= table_.styles.size()) {
        why = "there is no such style";
        return false;
    }
    if (!oneLine(text)) {
        why = "a description is one line";
        return false;
    }
    if (table_.styles[index].description != text)
        modified_ = true;
    table_.styles[index].description = text;
    return true;
}

bool PlotStyleTableEdits::canDeleteStyle(std::size_t index) const {
    return canAddStyles() && index < table_.styles.size() &&
           !ktdbEqualNoCase(table_.styles[index].name, "Normal");
}

bool PlotStyleTableEdits::addStyle(const std::string& name, std::size_t& index, std::string& why) {
    if (!canAddStyles()) {
        why = "a colour-dependent table has one style for each colour; none is added";
        return false;
    }
    const std::string n = trimmed(name);
    if (n.empty()) {
        why = "a style needs a name";
        return false;
    }
    if (!oneLine(n)) {
        why = "a style's name is one line";
        return false;
    }
    // The duplicate check uses the trimmed name, so " Normal " is tested as "Normal".
    if (table_.findStyle(n)) {
        why = "the table already has a style named \"" + n + "\"";
        return false;
    }
    BriskoPlotStyle s;
    s.name = n;
    s.localizedName = n;
    table_.styles.push_back(std::move(s));
    // The new style is always last, so its index is the size less one.
    index = table_.styles.size() - 1;
    modified_ = true;
    return true;
}

bool PlotStyleTableEdits::deleteStyle(std::size_t index, std::string& why) {
    if (!canDeleteStyle(index)) {
        // The reasons follow the order of canDeleteStyle's tests, so why names the first test that
        // failed.
        if (!canAddStyles())
            why = "a colour-dependent table keeps all of its styles";
        else if (index >= table_.styles.size())
            why = "there is no such style";
        else
            why = "the style \"Normal\" cannot be deleted";
        return false;
    }
    // Erasing shifts every later style down by one, so indices a caller holds for them become
    // stale.
    table_.styles.erase(table_.styles.begin() + static_cast<std::ptrdiff_t>(index));
    modified_ = true;
    return true;
}
