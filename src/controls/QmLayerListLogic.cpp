/*
 * Holds the layer list's decisions as plain functions over column ids, flags and counts, with no
 * widget state. They map clicks and keys to actions, pick each icon cell's image, work out the
 * lineweight bar's thickness and the type-ahead target, and build the context menu from the filter
 * tree. The widget calls them and carries out the result, and qmLayerMenuFilter maps a chosen
 * command number back to the filter its menu entry named.
 */
#include "controls/QmLayerListLogic.h"

#include "KtLyLayerFilter.h"
#include "QmResourceIds.h"
#include "layers/QmLayerSortOrder.h"
#include "manager/QmLayerSnapshot.h"

#include <algorithm>
#include <cctype>
#include <deque>

using namespace QmLayerColumn;

QmLayerCellAction qmLayerCellClickAction(int columnId, const QmLayerListColumns& columns) {
    switch (columnId) {
    case kName:
        return QmLayerCellAction::kRename;
    case kOn:
        return QmLayerCellAction::kToggleOn;
    case kFreeze:
        return QmLayerCellAction::kToggleFreeze;
    case kLock:
        return QmLayerCellAction::kToggleLock;
    case kColor:
        return QmLayerCellAction::kColor;
    case kLineType:
        return QmLayerCellAction::kLinetype;
    case kLineWeight:
        return QmLayerCellAction::kLineweight;
    case kPlotStyle:
        return QmLayerCellAction::kPlotStyle;
    case kPlot:
        return QmLayerCellAction::kTogglePlot;
    case kNewVpFreeze:
        return QmLayerCellAction::kToggleNewVpFreeze;
    case kExtra11:
    case kExtra12:
        // Columns 11 and 12 share a case: whichever of them the list titled as the description
        // edits text, and the other toggles the current-viewport freeze.
        return columnId == columns.descriptionColumn ? QmLayerCellAction::kEditDescription
                                                     : QmLayerCellAction::kToggleVpFreeze;
    default:
        return QmLayerCellAction::kNone;
    }
}

QmLayerCellAction qmLayerCellDoubleClickAction(int columnId) {
    return columnId == kStatus || columnId == kName ? QmLayerCellAction::kMakeCurrent
                                                    : QmLayerCellAction::kNone;
}

bool qmLayerPressKeepsSelection(bool rowSelected, int selectedCount, bool shiftOrCtrl) {
    // For example, a plain press on one of three selected rows keeps all three selected. With
    // Shift or Ctrl held, or on an unselected row, or with only one row selected, the press
    // changes the selection as usual.
    return !shiftOrCtrl && rowSelected && selectedCount >= 2;
}

// There are no modifiers here: a right press on one row of a selection of two or more keeps the
// selection, so the context menu applies to all of them.
bool qmLayerRightPressKeepsSelection(bool rowSelected, int selectedCount) {
    return rowSelected && selectedCount >= 2;
}

int qmLayerCellImage(const QmLayerRow& row, int columnId, const QmLayerListColumns& columns,
                     bool isCurrentLayer) {
    switch (columnId) {
    case kStatus:
        // The current-layer mark wins over the in-use state, so the current layer never shows the
        // in-use or not-in-use image.
        return isCurrentLayer ? QmRes::kImgCurrent
                              : (row.isInUse() ? QmRes::kImgInUse : QmRes::kImgNotInUse);
    case kOn:
        return row.isOn() ? QmRes::kImgOn : QmRes::kImgOff;
    case kFreeze:
        return row.isFrozen() ? QmRes::kImgFrozen : QmRes::kImgThawed;
    case kLock:
        return row.isLocked() ? QmRes::kImgLocked : QmRes::kImgUnlocked;
    case kPlot:
        return row.isPlottable() ? QmRes::kImgPlottable : QmRes::kImgNotPlottable;
    case kNewVpFreeze:
        return row.isFrozenInNewViewports() ? QmRes::kImgVpFrozen : QmRes::kImgVpThawed;
    case kExtra11:
    case kExtra12:
        // The description column is text only and shows no image.
        if (columnId == columns.descriptionColumn)
            return -1;
        return row.isFrozenInCurrentViewport() ? QmRes::kImgVpFrozen : QmRes::kImgVpThawed;
    default:
        return -1;
    }
}

int qmLineweightBarThickness(int lineweight) {
    // Zero and negative values skip the formula and draw the thinnest bar.
    if (lineweight <= 0)
        return 1;
    // Worked example: 25 gives (2 + 0.5) × 29 / 42 ≈ 1.73, truncated to 1, and 100 gives 8.5 × 29
    // / 42 ≈ 5.87, truncated to 5. The max keeps the result at least 1.
    const double thickness = (8.0 * lineweight / 100.0 + 0.5) * 29.0 / 42.0;
    return std::max(1, static_cast<int>(thickness));
}

// Qt's key codes, which the window passes on unchanged (letters as upper case).
namespace {
constexpr int kKeyEscape = 0x01000000;
constexpr int kKeyDelete = 0x01000007;
constexpr int kKeyF2 = 0x01000031;
} // namespace

QmLayerKeyAction qmLayerKeyAction(const QmLayerKey& key, int selectedCount, bool editing) {
    // Escape is tested before the editing check so that it can cancel an in-place edit. While
    // editing, every other key is left to the editor.
    if (key.key == kKeyEscape)
        return editing ? QmLayerKeyAction::kCancelEdit : QmLayerKeyAction::kNone;
    if (editing)
        return QmLayerKeyAction::kNone;
    // Only a Ctrl+A with no Shift or Alt selects all. Letters arrive upper case, so 'A' covers
    // both cases.
    if (key.ctrl && !key.shift && !key.alt && key.key == 'A')
        return QmLayerKeyAction::kSelectAll;
    // F2 starts a rename only when exactly one row is selected, and otherwise does nothing.
    if (key.key == kKeyF2)
        return selectedCount == 1 ? QmLayerKeyAction::kBeginRename : QmLayerKeyAction::kNone;
    // Delete is reported whatever the selection count, including zero.
    if (key.key == kKeyDelete)
        return QmLayerKeyAction::kDeleteLayers;
    const bool letterOrDigit =
        (key.key >= 'A' && key.key <= 'Z') || (key.key >= '0' && key.key <= '9');
    // Any modifier rules type-ahead out, so Ctrl or Alt combinations with letters reach no row
    // search.
    if (letterOrDigit && !key.ctrl && !key.shift && !key.alt)
        return QmLayerKeyAction::kTypeAhead;
    return QmLayerKeyAction::kNone;
}

int qmLayerTypeAheadRow(const std::vector<std::string_view>& names, int firstSelected, char typed) {
    const int n = static_cast<int>(names.size());
    if (n == 0)
        return -1;
    const int lower = std::tolower(static_cast<unsigned char>(typed));
    // A firstSelected that is negative or past the end starts the search at row 0. When the last
    // row is selected, start equals n, and the modulo below wraps it to 0.
    const int start = firstSelected >= 0 && firstSelected < n ? firstSelected + 1 : 0;
    for (int k = 0; k < n; ++k) {
        // Example: names Alpha, beta, Bolt, with row 1 selected and 'B' typed. The search starts
        // at Bolt (row 2) and returns it. With row 2 selected, it wraps to Alpha, then matches
        // beta at row 1. Empty names never match.
        const int r = (start + k) % n;
        if (!names[r].empty() && std::tolower(static_cast<unsigned char>(names[r][0])) == lower)
            return r;
    }
    return -1;
}

std::vector<const KtLyLayerFilter*> qmLayerFiltersBreadthFirst(const KtLyLayerFilter* root) {
    std::vector<const KtLyLayerFilter*> out;
    if (!root)
        return out;
    // The queue makes the order breadth first: the root, then all its children, then the
    // grandchildren. Null children are skipped, and a null root gives an empty list.
    std::deque<const KtLyLayerFilter*> queue{root};
    while (!queue.empty()) {
        const KtLyLayerFilter* f = queue.front();
        queue.pop_front();
        out.push_back(f);
        for (const KtLyLayerFilter* child : f->getNestedFilters())
            if (child)
                queue.push_back(child);
    }
    return out;
}

namespace {

QmLayerMenuItem item(int command, std::string text, bool checked = false) {
    QmLayerMenuItem i;
    i.command = command;
    i.text = std::move(text);
    i.checked = checked;
    return i;
}

QmLayerMenuItem filterItem(int command, const KtLyLayerFilter* f, const KtLyLayerFilter* root,
                           const std::function<std::string(int)>& text) {
    // The root takes the "all layers" text and an in-use filter the "all used layers" text,
    // whatever their own names. Every other filter shows its own name.
    QmLayerMenuItem i = item(command, f == root              ? text(QmRes::kListAllLayers)
                                      : isKtLyInUseFilter(f) ? text(QmRes::kListAllUsedLayers)
                                                             : f->name());
    i.filter = f;
    return i;
}

} // namespace

std::vector<QmLayerMenuItem> qmLayerContextMenu(const QmLayerMenuState& s) {
    using namespace QmLayerMenuCommand;
    // Without a text loader every label is an empty string, but the menu keeps its shape and
    // command numbers.
    const std::function<std::string(int)> text = [&](int id) {
        return s.text ? s.text(id) : std::string();
    };
    std::vector<QmLayerMenuItem> menu;
    // A default item has command 0, no text and no submenu, which isSeparator reads as a
    // separator.
    const QmLayerMenuItem separator;
    // Make Current, with its separator, is offered only for a single selected row.
    if (s.selectedCount == 1) {
        menu.push_back(item(kSetCurrent, text(QmRes::kMenuMakeCurrent)));
        menu.push_back(separator);
    }
    menu.push_back(item(kNewLayer, text(QmRes::kMenuNewLayer)));
    menu.push_back(item(kDeleteLayers, text(QmRes::kMenuDeleteLayers)));
    menu.push_back(item(kRenameLayer, text(QmRes::kMenuRenameLayer)));
    menu.push_back(separator);
    menu.push_back(item(kSelectAll, text(QmRes::kMenuSelectAll)));
    menu.push_back(item(kClearSelection, text(QmRes::kMenuClearSelection)));
    menu.push_back(item(kSelectAllButCurrent, text(QmRes::kMenuSelectAllButCurrent)));
    menu.push_back(item(kInvertSelection, text(QmRes::kMenuInvertSelection)));
    menu.push_back(separator);
    menu.push_back(item(kToggleFilterCheck, text(QmRes::kMenuApplyToolbarFilter), s.filterCheck));

    const std::vector<const KtLyLayerFilter*> filters = qmLayerFiltersBreadthFirst(s.root);
    // A null current filter stands for the root, so the root never appears as a group target, and
    // Remove from Group needs the root to be an id filter.
    const KtLyLayerFilter* current = s.current ? s.current : s.root;
    if (!filters.empty()) {
        QmLayerMenuItem sub = item(0, text(QmRes::kMenuFilters));
        // Filter commands run from 30 to 530 inclusive, so at most 501 filters are listed in
        // breadth-first order, and any beyond that are left out.
        int command = kFirstFilter;
        for (const KtLyLayerFilter* f : filters) {
            if (command > kLastFilter)
                break;
            sub.submenu.push_back(filterItem(command++, f, s.root, text));
        }
        menu.push_back(std::move(sub));
    }
    if (s.selectedCount > 0) {
        // The group submenu lists only id filters other than the current one. Its command numbers
        // count only the filters listed, from 531 up to 1031, and the submenu is dropped when no
        // filter qualifies.
        QmLayerMenuItem sub = item(0, text(QmRes::kMenuAddToGroupFilter));
        int command = kFirstGroup;
        for (const KtLyLayerFilter* f : filters) {
            if (command > kLastGroup)
                break;
            if (f->isIdFilter() && f != current)
                sub.submenu.push_back(filterItem(command++, f, s.root, text));
        }
        if (!sub.submenu.empty())
            menu.push_back(std::move(sub));
    }
    if (current && current->isIdFilter() && s.selectedCount > 0)
        menu.push_back(item(kRemoveFromGroup, text(QmRes::kMenuRemoveFromGroupFilter)));
    menu.push_back(separator);
    menu.push_back(item(kSaveLayerState, text(QmRes::kMenuSaveLayerState)));
    menu.push_back(item(kLayerStateManager, text(QmRes::kMenuLayerStateManager)));
    return menu;
}

// The search is depth first through submenus, and returns the first item that has both the command
// and a filter. Separators and submenu headers carry no filter, so they never match, even for
// command 0.
const KtLyLayerFilter* qmLayerMenuFilter(const std::vector<QmLayerMenuItem>& menu, int command) {
    for (const QmLayerMenuItem& i : menu) {
        if (i.command == command && i.filter)
            return i.filter;
        if (const KtLyLayerFilter* f = qmLayerMenuFilter(i.submenu, command))
            return f;
    }
    return nullptr;
}

bool qmLayerRenameCommandAllowed(int selectedCount) {
    return selectedCount == 1;
}
