#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Display texts of lineweights, linetypes and plot styles. Each window that shows a
// lineweight has its own renderer: their texts differ on purpose and users know them.

// The text shown for the default lineweight (-3) is the resource QmRes::kLineweightDefault.
inline constexpr int kQmLineweightByLayer = -1;
inline constexpr int kQmLineweightByBlock = -2;
inline constexpr int kQmLineweightDefault = -3;

// The lineweights offered to the user, in the order they are offered.
inline constexpr std::array<int, 25> kQmStandardLineweights = {
    -3, 0,  5,  9,  13, 15,  18,  20,  25,  30,  35,  40, 50,
    53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

// "LWUNITS" as the editor has it now; empty when it cannot be read.
std::optional<int> qmReadLwunits();

// A cell of the layer list. Inches when LWUNITS reads as anything but 1, else millimetres.
std::string qmLineweightCellText(int weight, std::optional<int> lwunits,
                                 std::string_view defaultText);
// The same, reading LWUNITS now (the list reads it each time it paints).
std::string qmLineweightCellText(int weight, std::string_view defaultText);

// The lineweight dialog shows millimetres for LWUNITS 1 or when it cannot be read.
bool qmLineweightDialogUsesMillimetres(std::optional<int> lwunits);
// A label of the lineweight dialog: every weight below 1, 0 included, is the default text.
std::string qmLineweightLabelText(int weight, bool millimetres, std::string_view defaultText);
// An item of the lineweight dialog's list: -3, the first item, is the default text.
std::string qmLineweightItemText(int weight, bool millimetres, std::string_view defaultText);
// A lineweight in the layer state edit list.
std::string qmLineweightStateText(int weight, bool millimetres, std::string_view defaultText);

// "Continuous" and "Normal" (any case) are shown in the host's localised wording.
std::string qmLinetypeDisplayName(std::string_view name);
std::string qmPlotStyleDisplayName(std::string_view name);
