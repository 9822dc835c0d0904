// The resource library's string table: every text the module shows, by id. English is
// the only language built; a translated library keeps the ids and the placeholders.
#include "QmResourceIds.h"

#include <algorithm>
#include <array>
#include <iterator>

using namespace QmRes;

namespace {

// One text, reached by its id. Texts are string literals, so the pointers handed out stay valid
// while the program runs. Many hold printf placeholders such as %s and %d, which the caller fills
// in; the lookup never formats or copies a text.
struct Entry {
    // The key of the lookup. It must be unique across the table, which idsUnique checks.
    int id;
    // Kept exactly as written, including the leading "\n" of command line prompts and the "_" that
    // splits keyword lists.
    const char* text;
};

// Keyword lists pair the local keywords with the global ones after the "_", so a typed
// global keyword works in every language.
constexpr Entry kUnsorted[] = {
    // Command names
    {kCmdLayerState, "LAYERSTATE"},
    {kCmdLayerStateSave, "LAYERSTATESAVE"},
    {kCmdLayFrz, "LAYFRZ"},
    {kCmdLayer, "LAYER"},
    {kCmdLayerClose, "LAYERCLOSE"},
    {kCmdClassicLayer, "CLASSICLAYER"},
    {kCmdLayerPalette, "LAYERPALETTE"},

    // Host menu entries
    {kHostMenuLayerManager, "&Layer Properties Manager..."},
    {kHostMenuLayerStates, "Layer &States Manager..."},
    {kHostMenuLayFrz, "&Freeze Layer of Object"},

    // Freezing the layer of a picked object
    {kFrzObjectKeywords, "eXit Undo Settings _ eXit Undo Settings"},
    {kFrzObjectPrompt, "\nSelect an object on the layer to be frozen or [Settings/Undo]:"},
    {kFrzNothingToUndo, "\nEverything has been undone."},
    {kFrzUnknownKeyword, "\nInvalid option keyword."},
    {kFrzExpectsPoint, "Expects a point or Settings"},
    {kFrzViewportsPrompt, "\nIn paper space viewport use [Freeze/Vpfreeze] <%s>:"},
    {kFrzViewportsKeywords, "Freeze Vpfreeze _ Freeze Vpfreeze"},
    {kFrzSettingsPrompt, "\nEnter setting type for [Viewports/Block selection]:"},
    {kFrzSettingsKeywords, "Viewports Block _ Viewports Block"},
    {kFrzBlockPromptNo, "\nEnter Block Selection nesting level [Entity/Block/No] <No>:"},
    {kFrzBlockPromptBlock, "\nEnter Block Selection nesting level [Entity/Block/No] <Block>:"},
    {kFrzBlockPromptEntity, "\nEnter Block Selection nesting level [Entity/Block/No] <Entity>:"},
    {kFrzBlockKeywords, "Entity Block No _ Entity Block No"},
    {kFrzCurrentLayerRefused, "\nLayer \"%s\" is the current layer and cannot be frozen."},
    {kFrzLayerFrozen, "\nLayer \"%s\" has been frozen."},
    {kFrzLayerFrozenInViewport, "\nLayer \"%s\" has been frozen in the current viewport."},
    {kFrzViewportsDefaultFreeze, "Freeze"},
    {kFrzViewportsDefaultVpfreeze, "Vpfreeze"},
    {kFrzAskCurrentInViewport,
     "\nLayer \"%s\" is the current layer. Freeze it in the current viewport? [Yes/No] <No>:"},
    {kFrzAskCurrentKeywords, "Yes No _ Yes No"},

    // Layer property edits and the layer list
    {kEditRenameRefusedLayer,
     "Layer 0 and layers that belong to an external reference cannot be renamed."},
    {kEditRenameFailed, "The layer cannot be renamed to \"%s\". That name may already be in use."},
    {kEditInvalidLayerName,
     "The layer name is not valid. A name cannot begin with a space or contain any of these "
     "characters: < > / \\ \" : ; ? * | , = `"},
    {kListAllUsedLayers, "All Used Layers"},
    {kListAllLayers, "All"},
    {kEditTurnOffCurrent, "This is the current layer. Turn it off anyway?"},
    {kEditFreezeCurrent, "The current layer cannot be frozen."},
    {kManagerLayersNotDeleted,
     "%d selected layer(s) could not be deleted. Layer 0, DEFPOINTS, the current layer, layers "
     "that belong to an external reference and layers in use cannot be deleted."},
    {kEditNameTooLongCaption, "Layer Name Too Long"},
    {kMenuMakeCurrent, "Make Current"},
    {kMenuNewLayer, "New Layer"},
    {kMenuSelectAll, "Select All"},
    {kMenuClearSelection, "Clear Selection"},
    {kMenuSelectAllButCurrent, "Select All but Current"},
    {kMenuInvertSelection, "Invert Selection"},
    {kMenuApplyToolbarFilter, "Apply Filter to Layers Toolbar"},
    {kMenuFilters, "Filters"},
    {kMenuSaveLayerState, "Save Layer State..."},
    {kMenuLayerStateManager, "Layer State Manager..."},
    {kManagerNothingSelected, "No layer is selected."},
    {kEditCannotMakeCurrent,
     "A frozen layer or a layer that belongs to an external reference cannot be made current."},
    {kMenuDeleteLayers, "Delete Layer"},
    {kMenuRenameLayer, "Rename Layer"},
    {kEditNameTooLong, "A layer name can have at most %d characters."},
    {kPaletteName, "Layer Properties Manager"},
    {kBusyCaption, "Layer Properties Manager"},
    {kBusyMessage,
     "Layers cannot be changed while a command is active. Finish or cancel the command first."},

    // Filters, the manager dialog and its tree
    {kFilterBaseName, "Properties Filter"},
    {kGroupFilterBaseName, "Group Filter"},
    {kManagerCurrentLayer, "Current layer: %s"},
    {kManagerStatusLine, "%s: %d of %d layers displayed"},
    {kFilterInvalidName,
     "The filter name is not valid. A name cannot begin with a space or contain any of these "
     "characters: < > / \\ \" : ; ? * | , = `"},
    {kNewLayerName, "Layer%d"},
    {kColStatus, "Status"},
    {kColName, "Name"},
    {kColOn, "On"},
    {kColFreeze, "Freeze"},
    {kColLock, "Lock"},
    {kColColor, "Color"},
    {kColLinetype, "Linetype"},
    {kColPlotStyle, "Plot Style"},
    {kColPlot, "Plot"},
    {kColNewVpFreeze, "New VP Freeze"},
    {kColVpFreeze, "VP Freeze"},
    {kColDescription, "Description"},
    {kMenuAddToGroupFilter, "Add to Group Filter"},
    {kMenuRemoveFromGroupFilter, "Remove from Group Filter"},
    {kColLineweight, "Lineweight"},
    {kNoticeDontShowAgain, "&Do not show this message again"},
    {kNoticeLayerHiddenByFilter,
     "The new layer does not match the current filter, so it is not shown in the list."},
    {kTipNewPropertyFilter, "New Property Filter"},
    {kTipNewGroupFilter, "New Group Filter"},
    {kTipLayerStateManager, "Layer State Manager"},
    {kTipNewLayer, "New Layer"},
    {kTipDeleteLayer, "Delete Layer"},
    {kTipSetCurrent, "Set Current"},
    {kGridDuplicateRow, "Duplicate Row"},
    {kGridDeleteRow, "Delete Row"},
    {kTipNewLayerVpFrozen, "New Layer Frozen in All Viewports"},
    {kExcessFiltersMessage,
     "There are more layer filters in this drawing than layers. Extra layer filters might have "
     "been created in error. Too many layer filters can result in slower performance.\nWhat do "
     "you want to do?\n\nChoose yes to delete all layer filters (recommended) \n\nChoose no to "
     "retain all layer filters"},
    {kExcessFiltersCaption, "Layer - Excess Layer Filters"},
    {kLineweightDefault, "Default"},
    {kListRenameOneLayer, "Select exactly one layer to rename."},
    {kFilterNameBreaksRule,
     "The filter name is not valid. A name cannot begin with a space or contain any of these "
     "characters: < > / \\ \" : ; ? * | , = `"},
    {kFilterNameInUse, "A filter named \"%s\" already exists. Enter another name."},
    {kNameEmpty, "The name cannot be empty."},

    // Layer states
    {kStateFileFilter, "Layer States (*.las)|*.las||"},
    {kStateImportFilterDrawings, "Drawings (*.dxf)|*.dxf|Drawing Templates (*.dxt)|*.dxt|"},
    {kStateImportFailed, "The layer state file could not be read."},
    {kStateExportFailed, "The layer state file could not be written; the file is as it was."},
    {kStateImportTitle, "Import Layer State"},
    {kStateExportTitle, "Export Layer State"},
    {kStateEditTitle, "Edit Layer State - "},
    {kStateLinetypeMissing,
     "A linetype of the layer state is not loaded in this drawing; Continuous is used instead."},
    {kStatePlotStyleMissing,
     "A plot style of the layer state is not in this drawing; the layer keeps its plot style."},
    {kStateAskRestoreImported, "Layer state \"%s\" was imported. Restore it now?"},
    {kStateColName, "Name"},
    {kStateColSpace, "Space"},
    {kStateColDescription, "Description"},
    {kStateAskReplace, "A layer state named \"%s\" already exists. Replace it?"},
    {kStateNameInUse, "A layer state with that name already exists."},
    {kStateFreezeCurrentRefused,
     "The layer that becomes current cannot be frozen; it is left thawed."},
    {kStateNameCharsEnd, "\nEnter another name."},
    {kStateNameCharsStart, "A layer state name cannot contain any of these characters:"},
    {kStateNameCharsList, "\n< , > / ? ' \" \\ | ; : = *"},
    {kStateColMatches, "Same as DWG"},
    {kStateAskSave, "Replace the saved layer settings of this state with the current ones?"},
    {kStateNameEmpty, "The layer state name cannot be empty."},
    {kStateImportNoStates, "The drawing contains no layer states to import."},
    {kStateImportNoneTicked, "No layer state is selected for import."},
    {kStateLastRestored, "Last restored: %s"},
    {kStateColColor, "Color"},
    {kStateColFrozen, "Frozen"},
    {kStateColLinetype, "Linetype"},
    {kStateColLineweight, "Lineweight"},
    {kStateColLocked, "Locked"},
    {kStateColNewVpFreeze, "New VP Freeze"},
    {kStateColPlot, "Plot"},
    {kStateColPlotStyle, "Plot Style"},
    {kStateColOn, "On"},
    {kStateColorPlotStyle, "Color_%d"},
    {kStateNoLayersToAdd, "Every layer of the drawing is already in this layer state."},
    {kStateNoneRestored, "none"},
    {kStateSpaceLayout, "Layout"},
    {kStateSpaceModel, "Model"},
    {kStateSpaceOther, "Unknown"},
    {kStateMatchesYes, "Yes"},
    {kStateMatchesNo, "No"},
    {kStateAskDelete, "Delete layer state \"%s\"?"},
    {kStateImportFilterStates, "Layer States (*.las)|*.las|"},
    {kStateWriteFailed,
     "The layer states could not be saved in the drawing. The drawing keeps the layer states "
     "it had before."},

    // The Layer State Manager window
    {kStateDlgTitle, "Layer State Manager"},
    {kStateDlgNew, "&New..."},
    {kStateDlgSave, "&Save"},
    {kStateDlgEdit, "&Edit..."},
    {kStateDlgRename, "Rena&me"},
    {kStateDlgDelete, "&Delete"},
    {kStateDlgImport, "&Import..."},
    {kStateDlgExport, "E&xport..."},
    {kStateDlgOnOff, "On/Off"},
    {kStateDlgFrozen, "Frozen/Thawed"},
    {kStateDlgViewportFrozen, "Frozen in current viewport"},
    {kStateDlgLocked, "Locked/Unlocked"},
    {kStateDlgPlot, "Plot/No Plot"},
    {kStateDlgColor, "Color"},
    {kStateDlgLinetype, "Linetype"},
    {kStateDlgLineweight, "Lineweight"},
    {kStateDlgPlotStyle, "Plot style"},
    {kStateDlgNewVpFrozen, "Frozen in new viewports"},
    {kStateDlgHideXrefStates, "Do not list layer states of external references"},
    {kStateDlgTurnOffMissing, "Turn off layers not found in the layer state"},
    {kStateDlgViewportOverride, "Apply properties as viewport overrides"},
    {kStateDlgSelectAll, "Select &All"},
    {kStateDlgClearAll, "C&lear All"},
    {kStateDlgRestore, "&Restore"},
    {kStateDlgClose, "Close"},
    {kStateDlgHelp, "&Help"},
    {kStateDlgFewerOptions, "Fewer restore options"},
    {kStateDlgMoreOptions, "More restore options"},
    {kStateDlgStatesGroup, "Layer states"},
    {kStateDlgOptionsGroup, "Layer properties to restore"},
    {kStateNeedsDesktop,
     "\n%s opens a window: run it in the desktop application (brisko). Nothing was changed.\n"},
    {kStateLayersNotWritten, "\n%d layer(s) could not be changed; they are as they were.\n"},

    // Plot style dialog
    {kPlotStyleNoTable, "None"},
    {kPlotStyleMissingSuffix, " (missing)"},
    {kPlotStyleTitle, "Select Plot Style"},
    {kPlotStyleTableLabel, "Active plot style table:"},
    {kPlotStyleEdit, "Edit..."},
    {kPlotStyleEditorFailed, "Fail!"},
    {kPlotStyleStoreFailed,
     "The plot style could not be stored in the drawing. The drawing may be busy; try again."},

    // The lineweight dialog and the small layer state dialogs
    {kLwDialogTitle, "Lineweight"},
    {kLwDialogOriginal, "Original:"},
    {kLwDialogNew, "New:"},
    {kStateSaveTitle, "New Layer State to Save"},
    {kStateSaveNameLabel, "New layer state name:"},
    {kStateSaveDescriptionLabel, "Description:"},
    {kStateEditAddLayers, "&Add Layers..."},
    {kStateEditRemoveLayers, "&Remove Layers"},
    {kStateDeleteTitle, "Delete Layer State"},
    {kStateDeleteThis, "&Delete"},
    {kStateDeleteAll, "Delete &All"},
    {kStateDeleteSkip, "&Skip"},
    {kStateDeleteCancel, "Cancel"},
    {kStateAddLayersTitle, "Add Layers to Layer State"},
    {kStateAddLayersPrompt, "Select the layers to add to the layer state:"},
    {kStateImportSelectTitle, "Select Layer States"},
    {kStateImportSelectPrompt, "Tick the layer states to import:"},
    {kStatePlotStyleTitle, "Plot Style"},
    {kStatePlotStylePrompt, "Choose one of the drawing's plot styles or type a name:"},

    // The filter properties dialog
    {kFilterDlgTitle, "Layer Filter Properties"},
    {kFilterDlgNameLabel, "Filter name:"},
    {kFilterDlgDefinitionLabel, "Filter definition:"},
    {kFilterDlgPreviewLabel, "Filter preview:"},

    // The Layer Properties Manager window
    {kManagerInvertFilter, "Invert filter"},
    {kManagerMenuVisibility, "Visibility"},
    {kManagerMenuLock, "Lock"},
    {kManagerMenuViewport, "Viewport"},
    {kManagerMenuIsolateGroup, "Isolate Group"},
    {kManagerAllOn, "On"},
    {kManagerAllOff, "Off"},
    {kManagerAllThaw, "Thawed"},
    {kManagerAllFreeze, "Frozen"},
    {kManagerAllLock, "Lock"},
    {kManagerAllUnlock, "Unlock"},
    {kManagerAllVpFreeze, "Freeze"},
    {kManagerAllVpThaw, "Thaw"},
    {kManagerFreezeOthers, "All Viewports"},
    {kManagerVpFreezeOthers, "Active Viewport Only"},
};

// The number of texts, fixed at compile time. It sizes the sorted table and the id list, and it is
// the count that qmResourceStringIds reports.
constexpr std::size_t kCount = std::size(kUnsorted);

// Copies the texts into an array sorted by id. The source can then stay grouped by topic for
// editing, while lookups binary-search. std::copy and std::sort both run here at compile time,
// which needs a C++20 standard library.
constexpr std::array<Entry, kCount> sortedTable() {
    std::array<Entry, kCount> t{};
    std::copy(std::begin(kUnsorted), std::end(kUnsorted), t.begin());
    // std::sort is not stable, so two entries with the same id could come out in either order;
    // idsUnique rules that case out.
    std::sort(t.begin(), t.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    return t;
}

// Built wholly at compile time, so the lookup needs no setup when the library loads and cannot run
// before the table exists.
constexpr auto kTable = sortedTable();

// After sorting, equal ids sit side by side, so comparing each entry with the one before it finds
// any duplicate: ids 5, 7, 7 fail at i = 2. With fewer than two entries the loop does not run and
// the answer is true.
constexpr bool idsUnique() {
    for (std::size_t i = 1; i < kCount; ++i)
        if (kTable[i - 1].id == kTable[i].id)
            return false;
    return true;
}
// With a duplicate id, ktrxResourceString would return whichever text sorted first, so the build
// stops instead.
static_assert(idsUnique(), "two texts share one id");

// The table holds a text for every named id and nothing else.
constexpr bool everyNamedIdHasText() {
    // Searches for each named id with std::binary_search, which needs kTable sorted in the same id
    // order the lambda uses. The probe entry's null text never takes part in a comparison.
    for (const NamedId& named : kStringIds)
        if (!std::binary_search(kTable.begin(), kTable.end(), Entry{named.id, nullptr},
                                [](const Entry& a, const Entry& b) { return a.id < b.id; }))
            return false;
    // Finding every named id still leaves room for texts that have no name; the equal count
    // rejects those. For example, three named ids against four texts returns false.
    return std::size(kStringIds) == kCount;
}
// Because this holds at compile time, a new text needs its named id, and a new named id needs its
// text, before the library builds.
static_assert(everyNamedIdHasText(), "a named string id has no text, or a text has no name");

// Copies the ids in kTable's order, so the list is ascending: texts with ids 30, 10, 20 in the
// source give 10, 20, 30.
constexpr std::array<int, kCount> idList() {
    std::array<int, kCount> ids{};
    for (std::size_t i = 0; i < kCount; ++i)
        ids[i] = kTable[i].id;
    return ids;
}

// Static storage for the list that qmResourceStringIds hands out by pointer to const; it lives as
// long as the program.
constexpr auto kIds = idList();

} // namespace

// lower_bound finds the first entry whose id is not less than the key. Its comparator takes an
// entry and a bare int, so no probe Entry is built. Then the equality test tells a hit from a gap.
// With ids 10, 20, 30: key 20 finds its text, key 25 lands on 30 and returns null, and key 40
// reaches the end and returns null.
extern "C" __attribute__((visibility("default"))) const char* ktrxResourceString(int id) {
    auto it = std::lower_bound(kTable.begin(), kTable.end(), id,
                               [](const Entry& e, int key) { return e.id < key; });
    // The end test comes first, so it->id is never read past the table.
    return it != kTable.end() && it->id == id ? it->text : nullptr;
}

// A null ids asks only for the count. Otherwise *ids points at the ascending id list, which holds
// exactly the returned number of ids.
extern "C" __attribute__((visibility("default"))) int qmResourceStringIds(const int** ids) {
    if (ids)
        *ids = kIds.data();
    return static_cast<int>(kCount);
}
