#pragma once

// The decisions of the layer list, without a window: what a click does on which column,
// which icon a cell shows, what the keyboard and the context menu offer, where type-ahead
// goes. The widget asks these and forwards; tests drive them directly.

#include "KtDbObjectId.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class KtLyLayerFilter;
class QmLayerRow;
struct QmLayerEntry;

// What a click or double click on a cell starts.
enum class QmLayerCellAction {
    kNone,
    kToggleOn,
    kToggleFreeze,
    kToggleLock,
    kColor,
    kLinetype,
    kLineweight,
    kPlotStyle,
    kTogglePlot,
    kToggleNewVpFreeze,
    kToggleVpFreeze,
    // In-place edits of the Name and description cells.
    kRename,
    kEditDescription,
    kMakeCurrent,
};

// The column ids of one list: which of 11 and 12 is the description (the column titled as
// string 1867), the other being the current-viewport freeze.
struct QmLayerListColumns {
    std::vector<int> ids; // in display order
    int descriptionColumn = 12;
    int viewportFreezeColumn() const { return descriptionColumn == 11 ? 12 : 11; }
};

// A left-button release on a cell (without Shift or Ctrl); kNone for the Status column.
QmLayerCellAction qmLayerCellClickAction(int columnId, const QmLayerListColumns& columns);
// A double click: the Status and Name cells make the layer current.
QmLayerCellAction qmLayerCellDoubleClickAction(int columnId);
// Whether a left-button press keeps the selection as it is (so that the click that follows
// applies to every selected layer): a press without Shift or Ctrl on a row of a selection
// of two or more.
bool qmLayerPressKeepsSelection(bool rowSelected, int selectedCount, bool shiftOrCtrl);
// A right-button press keeps a selection of two or more rows, else selects the row.
bool qmLayerRightPressKeepsSelection(bool rowSelected, int selectedCount);

// The image of an icon cell (a number of the module's image strip), -1 for other columns.
int qmLayerCellImage(const QmLayerRow& row, int columnId, const QmLayerListColumns& columns,
                     bool isCurrentLayer);
// Thickness in pixels of a lineweight bar: (8 × value / 100 + 0.5) × 29 / 42, at least 1.
int qmLineweightBarThickness(int lineweight);

// Keyboard.
enum class QmLayerKeyAction {
    kNone,
    kSelectAll,
    kCancelEdit,
    kBeginRename,
    kDeleteLayers,
    kTypeAhead,
};
struct QmLayerKey {
    int key = 0; // Qt::Key value; letters as upper case
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};
QmLayerKeyAction qmLayerKeyAction(const QmLayerKey& key, int selectedCount, bool editing);
// The row type-ahead selects: from the row after the first selected one (the first row when
// none is), wrapping once through all rows, the first whose name begins with the character
// (compared without regard to case); -1 when none does.
int qmLayerTypeAheadRow(const std::vector<std::string_view>& names, int firstSelected, char typed);

// The context menu.
namespace QmLayerMenuCommand {
inline constexpr int kSetCurrent = 1;
inline constexpr int kNewLayer = 2;
inline constexpr int kSelectAll = 3;
inline constexpr int kClearSelection = 4;
inline constexpr int kSelectAllButCurrent = 5;
inline constexpr int kInvertSelection = 6;
inline constexpr int kToggleFilterCheck = 7;
inline constexpr int kSaveLayerState = 8;
inline constexpr int kLayerStateManager = 9;
inline constexpr int kRemoveFromGroup = 10;
inline constexpr int kDeleteLayers = 11;
inline constexpr int kRenameLayer = 12;
inline constexpr int kFirstFilter = 30;
inline constexpr int kLastFilter = 530;
inline constexpr int kFirstGroup = 531;
inline constexpr int kLastGroup = 1031;
} // namespace QmLayerMenuCommand

struct QmLayerMenuItem {
    int command = 0;  // 0 for a separator or a submenu
    std::string text; // empty for a separator
    bool checked = false;
    std::vector<QmLayerMenuItem> submenu;
    const KtLyLayerFilter* filter = nullptr; // the filter a filter command names
    bool isSeparator() const { return command == 0 && text.empty() && submenu.empty(); }
};

struct QmLayerMenuState {
    int selectedCount = 0;
    bool filterCheck = false; // the dialog's check box 1810
    const KtLyLayerFilter* root = nullptr;
    const KtLyLayerFilter* current = nullptr; // null: the root
    // Texts by string number; the widget passes the resource loader.
    std::function<std::string(int)> text;
};
std::vector<QmLayerMenuItem> qmLayerContextMenu(const QmLayerMenuState& state);
// Every filter of the tree, breadth first from the root.
std::vector<const KtLyLayerFilter*> qmLayerFiltersBreadthFirst(const KtLyLayerFilter* root);
// The filter a filter or group command names in that menu, or null.
const KtLyLayerFilter* qmLayerMenuFilter(const std::vector<QmLayerMenuItem>& menu, int command);

// What command 12 does with the selection: rename when exactly one row is selected, else
// the message of string 1896.
bool qmLayerRenameCommandAllowed(int selectedCount);
