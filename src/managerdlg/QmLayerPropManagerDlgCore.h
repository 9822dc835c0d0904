#pragma once

// The decisions of the Layer Properties Manager window without a window: its command and
// control ids, the toolbar, the keyboard table, the column sets and window settings kept
// per user, where the modal window opens, and the delete operation with its refusal count.
// The widget (QmLayerPropManagerDlg) asks these and forwards; tests drive them directly.

#include "KtDbObjectId.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QmLayerPropManager;
struct QmLayerEntry;

// Control and command ids of the window (the controls carry them as object names).
namespace QmManagerId {
inline constexpr int kNewLayer = 901;
inline constexpr int kDeleteLayers = 1308;
inline constexpr int kInvertFilter = 1810; // check box
inline constexpr int kSetCurrent = 1811;
inline constexpr int kTree = 1812;
inline constexpr int kList = 1813;
inline constexpr int kCurrentLayerLine = 1814;
inline constexpr int kStatusLine = 1815;
inline constexpr int kTreeMenu = 1821;
inline constexpr int kAllOn = 1822;
inline constexpr int kAllOff = 1823;
inline constexpr int kAllThaw = 1824;
inline constexpr int kAllFreeze = 1825;
inline constexpr int kAllLock = 1826;
inline constexpr int kAllUnlock = 1827;
inline constexpr int kAllVpFreeze = 1828;
inline constexpr int kAllVpThaw = 1829;
inline constexpr int kFreezeOthers = 1830;
inline constexpr int kVpFreezeOthers = 1831;
inline constexpr int kMenuNewPropertyFilter = 1832;
inline constexpr int kMenuNewGroupFilter = 1833;
inline constexpr int kConvertToGroup = 1834;
inline constexpr int kRenameFilter = 1835;
inline constexpr int kDeleteFilter = 1836;
inline constexpr int kFilterProperties = 1840;
inline constexpr int kNewGroupFilter = 1843;
inline constexpr int kNewPropertyFilter = 1844;
inline constexpr int kLayerStateManager = 1845;
inline constexpr int kToolbar = 1881;
inline constexpr int kLayerToolbar = 1882;
inline constexpr int kSearch = 1886;
// The private message that also runs delete.
inline constexpr int kDeleteMessage = 1039;
} // namespace QmManagerId

// ---- Toolbar -----------------------------------------------------------------------------

struct QmManagerToolButton {
    int command = 0;
    int tooltipId = 0;      // string of the tooltip
    const char* image = ""; // image of the resource library by name
    int toolbar = 0;        // QmManagerId::kToolbar (filters, states) or kLayerToolbar
};
// The buttons of both toolbars, in the order they stand.
const std::vector<QmManagerToolButton>& qmManagerToolButtons();

// ---- Keyboard ----------------------------------------------------------------------------

enum class QmManagerFocus { kOther, kList, kTree };

struct QmManagerKeyState {
    int key = 0; // Qt::Key value; letters as upper case
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    QmManagerFocus focus = QmManagerFocus::kOther;
    bool treeLabelEditing = false; // a filter name is being edited in the tree
    bool listEditing = false;      // a cell of the list is being edited in place
    int selectedLayers = 0;
    bool palette = false;
};

enum class QmManagerKeyAction {
    kPass,    // the focused control or the dialog handles it as usual
    kCommand, // run the command of the result
    kEndTreeEditKeep,
    kEndTreeEditDiscard,
    kRenameLayer, // in-place rename of the one selected layer
    kSwallow,     // nobody gets the key (Escape in the palette)
};

struct QmManagerKeyResult {
    QmManagerKeyAction action = QmManagerKeyAction::kPass;
    int command = 0;
    bool operator==(const QmManagerKeyResult&) const = default;
};

// The window's keys, decided before the dialog's own processing.
QmManagerKeyResult qmManagerKeyAction(const QmManagerKeyState& state);
// Whether a key the list handles needs the palette's busy check first.
bool qmManagerKeyNeedsBusyCheck(const QmManagerKeyResult& result, const QmManagerKeyState& state);

// ---- Column sets -------------------------------------------------------------------------

struct QmManagerColumn {
    int id = 0;                  // the layer list's column id
    const char* widthValue = ""; // registry value names
    const char* indexValue = "";
    int titleId = 0; // string of the title
    int index = 0;   // display position
    int width = 0;   // pixels
};

struct QmManagerColumnSet {
    bool viewport = false;                // the layout set (13 columns) or the global one (12)
    std::vector<QmManagerColumn> columns; // in table order
    // Whether the values came from the registry.
    bool stored = false;

    QmManagerColumn* find(int id);
    const QmManagerColumn* find(int id) const;
    // Column ids in display order.
    std::vector<int> displayOrder() const;
    // The same widths and places.
    bool sameLayout(const QmManagerColumnSet& other) const;
};

QmManagerColumnSet qmDefaultManagerColumnSet(bool viewport);
// "<settings key>\QmLayerPropManagerPalette" or "\QmLayerPropManagerDlg", then
// "\GlobalColumnSets" or "\ViewportColumnSets".
std::string qmManagerColumnSetKey(const std::string& settingsKey, bool palette, bool viewport);
// The set stored below settingsKey; the defaults, as a whole, when the key or any value is
// missing, a value is no number, a width is negative or the positions are not one place
// per column.
QmManagerColumnSet qmLoadManagerColumnSet(const std::string& settingsKey, bool palette,
                                          bool viewport);
// Writes both sets; false at the first write that fails (the rest is not written).
bool qmSaveManagerColumnSets(const std::string& settingsKey, bool palette,
                             const QmManagerColumnSet& global, const QmManagerColumnSet& viewport);

// ---- Window settings ---------------------------------------------------------------------

// The values of the section "LayerDialog" of the host's profile.
inline constexpr const char* kQmMainWindowRect = "MainWindowRect";
inline constexpr const char* kQmDialogSplitPos = "DialogSplitPos";
inline constexpr const char* kQmPalletSplitPos = "PalletSplitPos";

// The registry key of the section: the current profile's "LayerDialog".
std::string qmLayerDialogSectionKey();
// Empty when missing.
std::string qmReadLayerDialogValue(const char* name);
bool qmWriteLayerDialogValue(const char* name, const std::string& value);

struct QmRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool contains(int x, int y) const {
        return x >= left && y >= top && x < left + width && y < top + height;
    }
    bool operator==(const QmRect&) const = default;
};

// A signed decimal number at the start of text; no digits give 0.
int qmLeadingNumber(std::string_view text);
// "left top width height"; none for an empty text, or when the size is not positive.
std::optional<QmRect> qmParseWindowRect(std::string_view text);
std::string qmFormatWindowRect(const QmRect& rect);

// Where the modal window opens: the saved rectangle when a monitor holds its top-left
// corner, else (none saved, or saved on no monitor) centred on the parent with the given
// size, 5 pixels lower.
QmRect qmPlaceManagerWindow(const std::optional<QmRect>& saved, const std::vector<QmRect>& monitors,
                            const QmRect& parent, int width, int height);

// ---- Delete ------------------------------------------------------------------------------

struct QmDeleteLayersResult {
    std::vector<KtDbObjectId> deleted; // in list order
    int refused = 0;
};

// Deletes the layers (after the usage data are known); each deleted layer also leaves the
// current filter when it is a group the user made, and the groups above it up to the first
// that is not one. The caller shows string 29 when some were refused.
QmDeleteLayersResult qmDeleteLayers(QmLayerPropManager& manager,
                                    const std::vector<const QmLayerEntry*>& selection);

// The row to select after rows were removed: the previous mark clamped to the last row;
// -1 for an empty list.
int qmRowAfterDelete(int previousMark, int rowCount);
