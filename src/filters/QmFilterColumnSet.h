#pragma once

// The columns of the filter dialog's preview list: their widths and display positions as
// the user left them, read from the per-user registry below the user-interface settings
// key ("\QmLayerFilterPropDlg\GlobalColumnSets" in model space, "\ViewportColumnSets" in a
// layout). The dialog only reads them.

#include <string>
#include <vector>

struct QmFilterColumnSet {
    // One per column in column order: status, name, on, freeze, lock, colour, linetype,
    // lineweight, plot style, plot, new viewport freeze, description and, in a layout,
    // viewport freeze.
    std::vector<int> titleIds;
    std::vector<int> widths;
    std::vector<int> positions;
    // Whether the values came from the registry (false: the defaults).
    bool stored = false;
};

// The defaults of a space.
QmFilterColumnSet qmDefaultFilterColumnSet(bool modelSpace);
// The stored set below settingsKey, or the defaults for every column when the key is
// missing or any value cannot be read as a number, or the positions are not each column's
// own place.
QmFilterColumnSet qmReadFilterColumnSet(const std::string& settingsKey, bool modelSpace);
// The registry key of a space's set below the user-interface settings key.
std::string qmFilterColumnSetKey(const std::string& settingsKey, bool modelSpace);
