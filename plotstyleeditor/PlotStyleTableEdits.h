#pragma once

// The edits the plot style editor makes to a table, without any window: which values a
// property takes, and adding and deleting the styles of a named table. The dialog shows the
// table and forwards the user's changes here.

#include "BriskoPlotStyleTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

class PlotStyleTableEdits {
public:
    // The properties of a style that take a number.
    enum class Property {
        kColor,       // BriskoPlotStyle::kObjectColor, a true colour (0xC2RRGGBB) or an index
                      // colour (0xC3000000 | 1 to 255)
        kScreen,      // 0 to 100 per cent
        kPhysicalPen, // 0 (automatic) to 32
        kVirtualPen,  // 0 (automatic) to 255
        kLinetype,    // 0 to 30, or kObjectLinetype
        kLineweight,  // an index into the table's lineweights, or kObjectLineweight
        kEndStyle,    // 0 to 3, or kObjectEndStyle
        kJoinStyle,   // 0 to 3, or kObjectJoinStyle
        kFillStyle,   // 64 to 72, or kObjectFillStyle
    };

    // Reads the table at path through the host. False with why when it cannot be read; the
    // edits then hold no table.
    bool open(const std::string& path, std::string& why);
    // Replaces the file the table came from safely: on failure the old file is kept and why
    // says what went wrong.
    bool save(std::string& why);

    const BriskoPlotStyleTable& table() const { return table_; }
    const std::string& path() const { return path_; }
    // Whether something was changed since the table was opened or saved.
    bool modified() const { return modified_; }

    // Sets a property of the style at index. False with why, changing nothing, for an index
    // out of range or a value the property does not take.
    bool setProperty(std::size_t index, Property property, std::int32_t value, std::string& why);
    // The style's description; one line.
    bool setDescription(std::size_t index, const std::string& text, std::string& why);

    // Styles are added and deleted only in named tables.
    bool canAddStyles() const { return table_.kind == BriskoPlotStyleTable::kNamed; }
    // Whether the style at index may be deleted: a style of a named table other than "Normal".
    bool canDeleteStyle(std::size_t index) const;
    // Adds a style of that name (leading and trailing blanks dropped) at the end, with the
    // properties of a new style; index is its place. False with why for a colour table, an
    // empty name, a name with a line break or one a style already has (without regard to
    // case, so "Normal" too).
    bool addStyle(const std::string& name, std::size_t& index, std::string& why);
    // Deletes the style at index; refused (false with why) where canDeleteStyle is false.
    bool deleteStyle(std::size_t index, std::string& why);

private:
    bool checkValue(Property property, std::int32_t value, std::string& why) const;

    BriskoPlotStyleTable table_;
    std::string path_;
    bool modified_ = false;
};
